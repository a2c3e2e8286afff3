// The reference counting every concrete layer shares: a layer is reached through two
// interfaces, its nwIQoSNetStack view and its specific one, and both count on one
// count. Asked for an interface, a layer answers its stack view only.
#pragma once
#include "netcore/application_stack.h"

// For layers that have no specific interface (the tests' and benchmarks' own).
struct nwNoSpecificInterface {};

template <class Specific = nwNoSpecificInterface>
class nwCCountedLayer : public nwCApplicationStack, public Specific {
 public:
  vmResult AddRef() override {
    ++refs_;
    return VM_OK;
  }
  vmResult Release() override {
    if (--refs_ == 0) delete this;
    return VM_OK;
  }
  // No reference is added for the answer.
  vmResult QueryInterface(uint32_t iid, void** out) override {
    if (iid != IID_QOS_NET_STACK) return NW_E_FAIL;
    *out = static_cast<nwIQoSNetStack*>(this);
    return NW_OK;
  }

 private:
  int32_t refs_ = 0;
};
