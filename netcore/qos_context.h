// cpCQoSContext: one non-blocking TCP connection registered with the registry, with its
// send queue, receive buffer, stack of protocol layers and bandwidth action. Clients
// open it, push one layer, talk to that layer, and at the end close it and hand it to
// the garbage collector. Every handler runs on the worker thread under the network lock.
#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "netcore/qos_action.h"
#include "netcore/qos_interfaces.h"
#include "netcore/smart_ptr.h"
#include "netcore/wall_clock.h"

// A layer that keeps more than this unconsumed fails its connection instead of
// letting a peer grow the receive buffer without bound. In-memory downloads keep their
// whole body here until it is complete, so it is that large.
constexpr uint32_t kMaxReceiveBuffer = 256 * 1024 * 1024;

class cpCQoSContext : public vmIQoSContext {
 public:
  cpCQoSContext();
  ~cpCQoSContext() override;

  vmResult AddRef() override;
  vmResult Release() override;
  vmResult QueryInterface(uint32_t iid, void** out) override;

  vmResult Open(int actionType, uint32_t eventMask, cpSocketRecord* record) override;
  vmResult SetActionLimit(int direction, const int* bytesPerSecond) override;
  vmResult SetAction(int actionType) override;
  vmResult SetEventMask(uint32_t mask) override;
  vmResult AddEventMask(uint32_t bits) override;
  vmResult RemoveEventMask(uint32_t bits) override;
  vmResult SetOption(int option, const int* values) override;
  vmResult GetState(int* out) override;
  vmResult Connect(const NetAddress* address) override;
  vmResult SendFromLayer(nwIQoSNetStack* layer, const nwBuffer* buffer) override;
  vmResult PushLayer(uint32_t typeId) override;
  vmResult ArmSelect() override;
  vmResult AddMessageHandler(uint16_t category, uint32_t command, nwFramedCallback callback, void* user) override;
  vmResult SetUserData(const int values[2]) override;
  vmResult GetUserData(int** out) override;
  vmResult Close() override;
  vmResult PostClose() override;
  // Fails a connection that will never connect (its request could not even be made) on a
  // later turn of the loop, as a refused connect is reported: the caller may be looping
  // over sessions that the failure's listeners would delete.
  void FailLater();
  vmIUnknown* GetTopLayer() override;
  vmResult LayerConnected(nwIQoSNetStack* layer) override;
  uint32_t LayerDeliver(nwIQoSNetStack* layer, const uint8_t* data, uint32_t length) override;
  vmResult GetSendBuffer(void** data, int* end) override;
  vmResult Send(const void* data, uint32_t length) override;
  vmResult GetReceiveRate(int* out) override;
  vmResult GetSendRate(int* out) override;
  vmResult GetPendingSendBytes(int* out) override;

  // Handlers the registry and its socket window call.
  void OnReadable();
  // The peer closed: what it sent before is read and delivered, then Close.
  void OnPeerClosed();
  void OnWritable();
  void OnConnected();
  void OnRefused();
  void OnHostUnreachable();
  void DeliverEvent(uint32_t code);
  // Message 1033 for this connection's slot: the event is delivered only when this
  // connection posted it and has not had it yet. The slot may have changed hands since
  // the message was posted; a former owner's event must not reach the new one.
  void DeliverPostedEvent(uint32_t code);
  // The registry's once-a-second tick.
  void OnRegistryTick();

  SOCKET SocketHandle() const { return io_.socket ? io_.socket->handle : INVALID_SOCKET; }
  int Slot() const { return io_.socket ? io_.socket->slot : -1; }
  int32_t RefCount() const { return refs_; }
  const std::vector<uint8_t>& ReceiveBuffer() const { return io_.received; }
  cpCQoSContextAction* Action() const { return action_.get(); }

 private:
  struct Layer {
    vmSmartPtr specific;
    nwIQoSNetStack* object;
  };
  // Measures bytes per second from the first bytes after the last reading.
  struct RateMeter {
    bool running = false;
    cpWallTime start{};
    uint32_t total = 0;
    void Add(uint32_t bytes);
    int Take();
  };

  uint32_t ReadQuietly();
  bool RunSendLoop();
  void TakeNextBlock();
  void Deliver();
  // Queues code for delivery from the socket window (message 1033); false when the
  // connection has no slot to post for.
  bool PostEvent(uint32_t code);
  void StartConnectTimer(uint32_t milliseconds);
  // The one place the state changes.
  void EnterState(QosState next);
  void StopConnectTimer();
  // A connect that cannot complete: event 1 to the layers, then the close.
  void FailConnect();
  static void OnConnectTimeout(void* self);
  // Layers from the bottom up; a false answer stops the event there.
  template <class Call>
  void ForLayersBottomUp(Call call);
  int IndexOf(const nwIQoSNetStack* layer) const;

  volatile LONG refs_ = 0;
  cpConnectionIo io_;
  std::deque<cpSendBlock*> queue_;
  uint32_t idleTimeout_ = 60;
  uint32_t connectTimeout_ = 5;
  uint32_t mask_ = 0;
  QosState state_ = QOS_STATE_NEW;
  uint32_t idleSeconds_ = 0;
  std::vector<Layer> layers_;  // index 0 is the top
  vmSmartPtr connectTimer_;
  vmSmartPtr dispatcher_;
  std::unique_ptr<cpCQoSContextAction> action_;
  int userData_[2] = {0, 0};
  std::vector<uint32_t> postedEvents_;  // posted as message 1033, not yet delivered
  RateMeter sendRate_;
  RateMeter receiveRate_;
  bool connected_ = false;
};
