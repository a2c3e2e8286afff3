/*
 * Bridges the connection's events and the server's reply to the one listener, each call carrying
 * the stored context; with no listener set, everything is dropped.
 */
#include "netcore/agent_layer.h"


nwCAgentLayer::nwCAgentLayer() { Dispatcher().AddHandler(kAgentCategory, kAgentReplyCommand, OnReplyMessage, this); }

nwCAgentLayer::~nwCAgentLayer() = default;

vmResult nwCAgentLayer::SetListener(nwIAgentListener* listener, int ctx) {
  listener_ = listener;
  ctx_ = ctx;
  return NW_OK;
}

vmResult nwCAgentLayer::SendReports(uint32_t count, const void* records) {
  std::vector<uint8_t> payload;
  // Fails with nothing sent when count is nonzero but records is null, or when the payload would
  // exceed one frame.
  if (!nwEncodeAgentReports(count, records, &payload)) return NW_E_FAIL;
  return SendFramedMessage(kAgentReportCommand, payload.data(), static_cast<uint32_t>(payload.size()),
                           kAgentCategory);
}

bool nwCAgentLayer::OnConnected() {
  if (listener_) listener_->OnConnected(ctx_);
  return true;
}

void nwCAgentLayer::OnCloseNotify() {
  if (listener_) listener_->OnClosed(ctx_);
}

bool nwCAgentLayer::OnConnectFailed() {
  if (listener_) listener_->OnConnectFailed(ctx_);
  return true;
}

bool nwCAgentLayer::OnIdleTimeout() {
  if (listener_) listener_->OnTimeout(ctx_);
  return true;
}

void nwCAgentLayer::OnReplyMessage(const void* payload, uint32_t length, void* self) {
  auto* layer = static_cast<nwCAgentLayer*>(self);
  uint8_t status = 0;
  // An empty reply, or one arriving with no listener, is dropped without failing the stream.
  if (!nwDecodeAgentReply(payload, length, &status) || !layer->listener_) return;
  layer->listener_->OnReply(layer->ctx_, status);
}
