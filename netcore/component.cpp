#include "netcore/component.h"

#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"

vmResult vmCComponent::AddRef() {
  ++refs_;
  return VM_OK;
}

vmResult vmCComponent::Release() {
  if (--refs_ == 0) delete this;
  return VM_OK;
}

vmResult vmCComponent::QueryInterface(uint32_t, void**) { return VM_E_NOINTERFACE; }

vmIUnknown* vmCreateComponent(uint32_t typeId) {
  switch (typeId) {
    case TID_TIMER:
      return new cpCTimer();
    case TID_MUTEX:
      return new cpCMutex();
    default:
      return nullptr;
  }
}
