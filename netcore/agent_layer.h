// nwCAgentLayer: the client side of the agent server's protocol. The reporter pushes it
// on a connection to the agent server, sends its report records in one message and
// hears the server's one-byte reply, or the connection's failure, close and time-out.
#pragma once
#include <cstdint>

#include "netcore/agent_messages.h"
#include "netcore/counted_layer.h"

// Calls arrive on the thread that drives the network core (the worker thread) with the
// network lock held. Inside any call the listener may close the connection and may
// detach itself (SetListener(null, 0), as the reporter does before
// nwReleaseConnection); once detached it hears nothing more, so its owner may then
// delete it in the same call. It never releases the connection there: the garbage
// collector does (nwReleaseConnection).
// Every call carries the context value given with the listener.
class nwIAgentListener {
 public:
  virtual void OnConnected(int ctx) = 0;
  virtual void OnReply(int ctx, uint8_t status) = 0;
  virtual void OnClosed(int ctx) = 0;
  virtual void OnConnectFailed(int ctx) = 0;
  virtual void OnTimeout(int ctx) = 0;

 protected:
  ~nwIAgentListener() = default;
};

class vmIAgentLayer : public vmIUnknown {
 public:
  // A null listener silences every callback.
  virtual vmResult SetListener(nwIAgentListener* listener, int ctx) = 0;
  // Queues one message 154 with count records of kAgentRecordSize bytes each.
  virtual vmResult SendReports(uint32_t count, const void* records) = 0;
};

class nwCAgentLayer : public nwCCountedLayer<vmIAgentLayer> {
 public:
  nwCAgentLayer();
  ~nwCAgentLayer() override;

  vmResult SetListener(nwIAgentListener* listener, int ctx) override;
  vmResult SendReports(uint32_t count, const void* records) override;

  bool OnConnected() override;
  void OnCloseNotify() override;
  bool OnConnectFailed() override;
  bool OnIdleTimeout() override;

 private:
  static void OnReplyMessage(const void* payload, uint32_t length, void* self);

  nwIAgentListener* listener_ = nullptr;
  int ctx_ = 0;
};
