// nwCApplicationStack: the common base of every protocol layer. It forwards the layer
// calls that concern the connection to the connection it sits on, runs received bytes
// through its embedded stream dispatcher and maps connection events to the event slots
// that concrete layers override. A layer without an owner forwards nothing.
#pragma once
#include "netcore/qos_interfaces.h"
#include "netcore/stream_dispatcher.h"

class nwCApplicationStack : public nwIQoSNetStack {
 public:
  nwCApplicationStack() = default;
  ~nwCApplicationStack() override = default;

  vmResult QueryInterface(uint32_t iid, void** out) override;
  vmResult GetReceiveRate(int* out) override;
  vmResult GetSendRate(int* out) override;
  void SendFromAbove(const nwBuffer* buffer) override;
  void CloseConnection() override;
  bool OnHostUnreachable() override;
  bool OnEvent(uint32_t code) override;
  // Feeds the dispatcher; a peer that breaks the framing gets its connection closed.
  uint32_t OnReceive(const uint8_t* data, uint32_t length) override;
  void OnClosed() override;
  void SetEventMask(uint32_t mask) override;
  void AddEventMask(uint32_t bits) override;
  void RemoveEventMask(uint32_t bits) override;
  vmResult Connect(const NetAddress* address) override;
  void NotifyConnectedUp() override;
  uint32_t DeliverUp(const uint8_t* data, uint32_t length) override;
  void SendDown(const nwBuffer* buffer) override;
  bool OnConnectFailed() override;
  bool OnSendReady() override;
  bool OnIdleTimeout() override;
  bool OnEvent64() override;
  void RegisterHandlers() override;
  void SetOwner(vmIQoSContext* owner) override { owner_ = owner; }

  vmIQoSContext* Owner() const { return owner_; }
  nwCStreamDispatcher& Dispatcher() { return dispatcher_; }

  // Frames one message (header, payload, zero padding to 8 bytes) and sends it down.
  vmResult SendFramedMessage(uint16_t command, const void* payload, uint32_t length, uint16_t category);

 private:
  vmIQoSContext* owner_ = nullptr;
  nwCStreamDispatcher dispatcher_;
};
