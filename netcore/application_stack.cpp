/*
 * Forwards connection-level calls to the owning context when one is set, feeds received bytes to
 * the dispatcher, and routes numbered events to overridable slots whose defaults all return true.
 */
#include "netcore/application_stack.h"

vmResult nwCApplicationStack::QueryInterface(uint32_t, void**) { return VM_E_NOINTERFACE; }

vmResult nwCApplicationStack::GetReceiveRate(int* out) {
  // Without an owner the rate queries fail with CP_E_FAIL and leave out untouched.
  return owner_ ? owner_->GetReceiveRate(out) : CP_E_FAIL;
}

vmResult nwCApplicationStack::GetSendRate(int* out) { return owner_ ? owner_->GetSendRate(out) : CP_E_FAIL; }

void nwCApplicationStack::SendFromAbove(const nwBuffer*) {}

void nwCApplicationStack::CloseConnection() {
  if (owner_) owner_->Close();
}

bool nwCApplicationStack::OnHostUnreachable() { return true; }

// Codes not listed here are accepted with true and otherwise ignored.
bool nwCApplicationStack::OnEvent(uint32_t code) {
  switch (code) {
    case QOS_EVENT_CONNECT_FAILED:
      return OnConnectFailed();
    case QOS_EVENT_SEND_EMPTY:
      return OnSendReady();
    case QOS_EVENT_IDLE_TIMEOUT:
      return OnIdleTimeout();
    case QOS_EVENT_64:
      return OnEvent64();
    default:
      return true;
  }
}

uint32_t nwCApplicationStack::OnReceive(const uint8_t* data, uint32_t length) {
  // A failure raised while feeding, including one set by a handler through Dispatcher().Fail(),
  // closes the connection through PostClose; the consumed count is returned either way.
  uint32_t consumed = dispatcher_.FeedLoop(data, length);
  if (dispatcher_.Failed() && owner_) owner_->PostClose();
  return consumed;
}

void nwCApplicationStack::OnClosed() {
  // The dispatcher is stopped before the layer hears the close through OnCloseNotify.
  dispatcher_.Stop();
  OnCloseNotify();
}

void nwCApplicationStack::SetEventMask(uint32_t mask) {
  if (owner_) owner_->SetEventMask(mask);
}

void nwCApplicationStack::AddEventMask(uint32_t bits) {
  if (owner_) owner_->AddEventMask(bits);
}

void nwCApplicationStack::RemoveEventMask(uint32_t bits) {
  if (owner_) owner_->RemoveEventMask(bits);
}

vmResult nwCApplicationStack::Connect(const NetAddress* address) {
  return owner_ ? owner_->Connect(address) : CP_E_FAIL;
}

void nwCApplicationStack::NotifyConnectedUp() {
  if (owner_) owner_->LayerConnected(this);
}

uint32_t nwCApplicationStack::DeliverUp(const uint8_t* data, uint32_t length) {
  // Without an owner nothing is delivered and 0 bytes count as taken.
  return owner_ ? owner_->LayerDeliver(this, data, length) : 0;
}

void nwCApplicationStack::SendDown(const nwBuffer* buffer) {
  if (owner_) owner_->SendFromLayer(this, buffer);
}

bool nwCApplicationStack::OnConnectFailed() { return true; }

bool nwCApplicationStack::OnSendReady() { return true; }

bool nwCApplicationStack::OnIdleTimeout() { return true; }

bool nwCApplicationStack::OnEvent64() { return true; }

void nwCApplicationStack::RegisterHandlers() {}

vmResult nwCApplicationStack::SendFramedMessage(uint16_t command, const void* payload, uint32_t length,
                                                uint16_t category) {
  // The framed vector lives only for this call; the buffer points into it while SendDown runs.
  std::vector<uint8_t> message = nwBuildFramedMessage(category, command, payload, length);
  nwBuffer buffer{message.data(), static_cast<uint32_t>(message.size())};
  SendDown(&buffer);
  return NW_OK;
}
