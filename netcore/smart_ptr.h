// Owning pointer to one component. It holds the pointer the rest of the program
// talks to: for layers their specific interface, for every other type the object.
#pragma once
#include <cstdint>

#include "netcore/component.h"

class vmSmartPtr {
 public:
  vmSmartPtr() = default;
  vmSmartPtr(const vmSmartPtr& other);
  vmSmartPtr& operator=(const vmSmartPtr& other);
  // Takes its own reference to p (nothing changes when p is already held).
  vmSmartPtr& operator=(vmIUnknown* p);
  virtual ~vmSmartPtr();

  // Releases what it held, then creates the component for typeId and takes the
  // first reference. An unknown id answers false and leaves the pointer empty.
  bool CreateInstance(uint32_t typeId);
  void Reset();

  vmIUnknown* Get() const { return p_; }
  template <class T>
  T* As() const {
    return static_cast<T*>(p_);
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  vmIUnknown* p_ = nullptr;
};
