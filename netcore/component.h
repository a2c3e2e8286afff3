// The component model: every networking object is reference counted, created by a
// numeric type id through one factory and reached through abstract interfaces.
#pragma once
#include <cstdint>

#include "netcore/result_codes.h"

// Component type ids understood by vmSmartPtr::CreateInstance.
constexpr uint32_t TID_TIMER = 4102;
constexpr uint32_t TID_MUTEX = 4104;
constexpr uint32_t TID_QOS_CONTEXT = 4106;
constexpr uint32_t TID_AGENT_LAYER = 8195;
constexpr uint32_t TID_STREAM_DISPATCHER = 8198;
constexpr uint32_t TID_HTTP_CLIENT_LAYER = 8207;
constexpr uint32_t TID_CDN_LOCAL_CLIENT_LAYER = 8213;

// The one interface id the program asks a layer for.
constexpr uint32_t IID_QOS_NET_STACK = 8214;

class vmIUnknown {
 public:
  virtual vmResult AddRef() = 0;
  // Deletes the object when the count reaches 0.
  virtual vmResult Release() = 0;
  virtual vmResult QueryInterface(uint32_t iid, void** out) = 0;
  virtual ~vmIUnknown() = default;
};

// Plain counting for components that are only touched on the worker thread or
// under the network lock. A new object counts 0; the factory adds the first reference.
class vmCComponent : public vmIUnknown {
 public:
  vmResult AddRef() override;
  vmResult Release() override;
  vmResult QueryInterface(uint32_t iid, void** out) override;
  int32_t RefCount() const { return refs_; }

 protected:
  int32_t refs_ = 0;
};

// Keeps a component alive for one scope, across a call that may drop the last
// other reference to it (a handler that closes its own connection, say).
class vmCHold {
 public:
  explicit vmCHold(vmIUnknown* p) : p_(p) { p_->AddRef(); }
  ~vmCHold() { p_->Release(); }
  vmCHold(const vmCHold&) = delete;
  vmCHold& operator=(const vmCHold&) = delete;

 private:
  vmIUnknown* p_;
};

// Creates the component for a type id with a count of 0, or null for an id that
// this build does not know. For layers the result is the layer's specific interface.
vmIUnknown* vmCreateComponent(uint32_t typeId);

// Tests add component types of their own (a layer of the test's own, say): the
// creator is asked for ids this build does not know. Null removes it.
using vmComponentCreator = vmIUnknown* (*)(uint32_t typeId);
void vmSetExtraComponentCreator(vmComponentCreator creator);
