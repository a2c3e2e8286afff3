#include "netcore/component.h"

// Non-atomic count; Release deletes the object on reaching 0.
vmResult vmCComponent::AddRef() {
  ++refs_;
  return VM_OK;
}

vmResult vmCComponent::Release() {
  if (--refs_ == 0) delete this;
  return VM_OK;
}

vmResult vmCComponent::QueryInterface(uint32_t, void**) { return VM_E_NOINTERFACE; }
