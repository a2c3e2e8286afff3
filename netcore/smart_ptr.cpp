/*
 * Reference-counting holder: each pointer it stores gets one AddRef, and that reference is given
 * back by one Release when the pointer is replaced, reset or destroyed.
 */
#include "netcore/smart_ptr.h"

vmSmartPtr::vmSmartPtr(const vmSmartPtr& other) : p_(other.p_) {
  if (p_) p_->AddRef();
}

vmSmartPtr& vmSmartPtr::operator=(const vmSmartPtr& other) { return *this = other.p_; }

vmSmartPtr& vmSmartPtr::operator=(vmIUnknown* p) {
  if (p == p_) return *this;
  vmIUnknown* old = p_;
  p_ = p;
  // The new reference is taken before the old one is released, so p stays alive even when the old
  // object held the only reference to it.
  if (p_) p_->AddRef();
  if (old) old->Release();
  return *this;
}

vmSmartPtr::~vmSmartPtr() { Reset(); }

bool vmSmartPtr::CreateInstance(uint32_t typeId) {
  Reset();
  vmIUnknown* created = vmCreateComponent(typeId);
  if (!created) return false;
  p_ = created;
  p_->AddRef();
  return true;
}

void vmSmartPtr::Reset() {
  vmIUnknown* old = p_;
  p_ = nullptr;
  if (old) old->Release();
}
