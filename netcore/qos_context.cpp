#include "netcore/qos_context.h"

#include <algorithm>

#include "netcore/cp_timer.h"
#include "netcore/qos.h"
#include "netcore/state_trace.h"
#include "netcore/stream_dispatcher.h"

namespace {

// Enough for any socket receive buffer at 64 KiB a read.
constexpr int kMaxDrainReads = 256;

// A delivered receive buffer keeps storage up to this much (one notification's reads
// and change).
constexpr size_t kKeptReceiveCapacity = 2 * kMaxReadPerNotification;

const char* const kStateNames[] = {"new",  "opening",   "created", "connecting", "connected", "failed",
                                   "sending", "receiving", "idle",    "closing",    "closed"};

bool IsOneOf(QosState s, std::initializer_list<QosState> states) {
  for (QosState x : states)
    if (s == x) return true;
  return false;
}

}  // namespace

cpCQoSContext::cpCQoSContext() = default;

cpCQoSContext::~cpCQoSContext() {
  StopConnectTimer();
  layers_.clear();
  for (cpSendBlock* b : queue_) delete b;
  delete io_.current;
  action_.reset();
  dispatcher_.Reset();
}

vmResult cpCQoSContext::AddRef() {
  InterlockedIncrement(&refs_);
  return VM_OK;
}

vmResult cpCQoSContext::Release() {
  if (InterlockedDecrement(&refs_) == 0) delete this;
  return VM_OK;
}

vmResult cpCQoSContext::QueryInterface(uint32_t iid, void** out) {
  if (layers_.empty()) return VM_E_NOINTERFACE;
  return layers_[0].specific.Get()->QueryInterface(iid, out);
}

vmResult cpCQoSContext::Open(int actionType, uint32_t eventMask, cpSocketRecord* record) {
  if (state_ != QOS_STATE_NEW) return CP_E_FAIL;
  EnterState(QOS_STATE_OPENING);
  mask_ = eventMask;
  bool adopted = record != nullptr;
  cpCQoS* registry = cpCQoS::Instance();
  io_.socket = registry ? registry->Register(this, record) : nullptr;
  EnterState(adopted && io_.socket ? QOS_STATE_CONNECTED : QOS_STATE_CREATED);
  connected_ = state_ == QOS_STATE_CONNECTED;
  SetAction(actionType);
  return CP_OK;
}

vmResult cpCQoSContext::SetActionLimit(int direction, const int* bytesPerSecond) {
  if (!action_) return CP_E_FAIL;
  action_->SetLimit(direction, bytesPerSecond);
  return CP_OK;
}

vmResult cpCQoSContext::SetAction(int actionType) {
  if (action_ && action_->GetType() == actionType) return CP_OK;
  action_.reset();
  cpCQoS* registry = cpCQoS::Instance();
  cpBandwidthBudget* rx = registry ? registry->ReceiveBudget() : nullptr;
  cpBandwidthBudget* tx = registry ? registry->SendBudget() : nullptr;
  bool needsBudgets = actionType >= QOS_ACTION_LOW_SERVER && actionType <= QOS_ACTION_LOW_SERVER_SEND_ONLY;
  if (needsBudgets && !registry) return CP_E_FAIL;
  action_.reset(cpCreateQoSAction(actionType, &io_, rx, tx));
  return action_ ? CP_OK : CP_E_FAIL;
}

vmResult cpCQoSContext::SetEventMask(uint32_t mask) {
  mask_ = mask;
  return CP_OK;
}

vmResult cpCQoSContext::AddEventMask(uint32_t bits) {
  if ((mask_ & bits) == 0) mask_ |= bits;
  return CP_OK;
}

vmResult cpCQoSContext::RemoveEventMask(uint32_t bits) {
  mask_ &= ~bits;
  return CP_OK;
}

vmResult cpCQoSContext::SetOption(int option, const int* values) {
  switch (option) {
    case QOS_OPTION_CONNECT_TIMEOUT:
      connectTimeout_ = static_cast<uint32_t>(values[0]);
      return CP_OK;
    case QOS_OPTION_IDLE_TIMEOUT:
      idleTimeout_ = static_cast<uint32_t>(values[0]);
      return CP_OK;
    case QOS_OPTION_ACCEPTED:
      return CP_OK;
    default:
      return CP_E_FAIL;
  }
}

vmResult cpCQoSContext::GetState(int* out) {
  *out = state_;
  return CP_OK;
}

vmResult cpCQoSContext::Connect(const NetAddress* address) {
  if (state_ != QOS_STATE_CREATED) return CP_E_FAIL;
  EnterState(QOS_STATE_CONNECTING);
  if (!io_.socket) {
    // Registration failed (no free slot or no socket): the connect fails on a later
    // turn of the loop, as a refused one would, so the layers hear of it.
    StartConnectTimer(0);
    return CP_OK;
  }
  sockaddr_in& a = io_.socket->address;
  a.sin_family = AF_INET;
  a.sin_port = htons(address->port);
  a.sin_addr.s_addr = address->address;
  if (connect(io_.socket->handle, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    OnConnected();
    return CP_OK;
  }
  if (vmIsError(cpMapSocketError(WSAGetLastError()), CP_E_WOULDBLOCK)) {
    StartConnectTimer(connectTimeout_ * 1000);
    return CP_OK;
  }
  EnterState(QOS_STATE_FAILED);
  PostClose();
  return CP_OK;
}

vmResult cpCQoSContext::SendFromLayer(nwIQoSNetStack* layer, const nwBuffer* buffer) {
  int i = IndexOf(layer);
  if (i < 0) return CP_E_FAIL;
  if (i == static_cast<int>(layers_.size()) - 1) return Send(buffer->data, buffer->length);
  layers_[i + 1].object->SendFromAbove(buffer);
  return CP_OK;
}

vmResult cpCQoSContext::PushLayer(uint32_t typeId) {
  Layer layer;
  if (!layer.specific.CreateInstance(typeId)) return CP_E_FAIL;
  void* object = nullptr;
  layer.specific.Get()->QueryInterface(IID_QOS_NET_STACK, &object);
  if (!object) return CP_E_FAIL;
  layer.object = static_cast<nwIQoSNetStack*>(object);
  layer.object->SetOwner(this);
  layers_.insert(layers_.begin(), layer);
  return CP_OK;
}

vmResult cpCQoSContext::ArmSelect() { return io_.socket ? cpArmSelect(io_.socket) : CP_E_FAIL; }

vmResult cpCQoSContext::AddMessageHandler(uint16_t category, uint32_t command, nwFramedCallback callback,
                                          void* user) {
  if (!dispatcher_ && !dispatcher_.CreateInstance(TID_STREAM_DISPATCHER)) return CP_E_FAIL;
  return dispatcher_.As<nwCStreamDispatcher>()->AddHandler(category, command, callback, user);
}

vmResult cpCQoSContext::SetUserData(const int values[2]) {
  userData_[0] = values[0];
  userData_[1] = values[1];
  return CP_OK;
}

vmResult cpCQoSContext::GetUserData(int** out) {
  *out = userData_;
  return CP_OK;
}

vmResult cpCQoSContext::Close() {
  // One way out: a close from inside a layer's OnClosed, or any later one, finds the
  // connection closing or closed and tells nobody again.
  if (IsOneOf(state_, {QOS_STATE_CLOSING, QOS_STATE_CLOSED})) return CP_OK;
  vmCHold hold(this);
  StopConnectTimer();
  EnterState(QOS_STATE_CLOSING);
  if (io_.socket) cpCQoS::Instance()->Unregister(io_.socket);
  std::vector<Layer> layers = layers_;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) it->object->OnClosed();
  EnterState(QOS_STATE_CLOSED);
  return CP_OK;
}

vmResult cpCQoSContext::PostClose() {
  PostEvent(QOS_EVENT_CLOSE);
  return CP_OK;
}

bool cpCQoSContext::PostEvent(uint32_t code) {
  cpCQoS* registry = cpCQoS::Instance();
  if (!registry || Slot() < 0) return false;
  postedEvents_.push_back(code);
  PostMessageA(registry->Window(), WM_SOCKET_CONNECTION_EVENT, Slot(), code);
  return true;
}

void cpCQoSContext::DeliverPostedEvent(uint32_t code) {
  auto posted = std::find(postedEvents_.begin(), postedEvents_.end(), code);
  if (posted == postedEvents_.end()) return;
  postedEvents_.erase(posted);
  DeliverEvent(code);
}

vmIUnknown* cpCQoSContext::GetTopLayer() { return layers_.empty() ? nullptr : layers_[0].specific.Get(); }

vmResult cpCQoSContext::LayerConnected(nwIQoSNetStack* layer) {
  int i = IndexOf(layer);
  if (i >= 1) layers_[i - 1].object->OnConnected();
  return CP_OK;
}

uint32_t cpCQoSContext::LayerDeliver(nwIQoSNetStack* layer, const uint8_t* data, uint32_t length) {
  int i = IndexOf(layer);
  return i >= 1 ? layers_[i - 1].object->OnReceive(data, length) : 0;
}

vmResult cpCQoSContext::GetSendBuffer(void** data, int* end) {
  *data = io_.current ? io_.current->data.data() : nullptr;
  *end = io_.current ? static_cast<int>(io_.current->End()) : 0;
  return CP_OK;
}

vmResult cpCQoSContext::Send(const void* data, uint32_t length) {
  if (IsOneOf(state_, {QOS_STATE_FAILED, QOS_STATE_CLOSING, QOS_STATE_CLOSED})) return CP_OK;
  auto* block = new cpSendBlock;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  block->data.assign(bytes, bytes + length);
  queue_.push_back(block);
  if (!io_.current) TakeNextBlock();
  if (!RunSendLoop()) PostClose();
  return CP_OK;
}

vmResult cpCQoSContext::GetReceiveRate(int* out) {
  if (!(mask_ & QOS_MEASURE_RECEIVE_RATE)) return CP_E_FAIL;
  *out = receiveRate_.Take();
  return CP_OK;
}

vmResult cpCQoSContext::GetSendRate(int* out) {
  if (!(mask_ & QOS_MEASURE_SEND_RATE)) return CP_E_FAIL;
  *out = sendRate_.Take();
  return CP_OK;
}

vmResult cpCQoSContext::GetPendingSendBytes(int* out) {
  int pending = 0;
  for (const cpSendBlock* b : queue_) pending += static_cast<int>(b->End() - b->position);
  *out = pending;
  return CP_OK;
}

void cpCQoSContext::TakeNextBlock() {
  if (queue_.empty()) DeliverEvent(QOS_EVENT_SEND_EMPTY);
  if (io_.current || queue_.empty()) return;
  io_.current = queue_.front();
  queue_.pop_front();
}

bool cpCQoSContext::RunSendLoop() {
  if (!io_.socket || !io_.current || !action_) return true;
  if (!IsOneOf(state_, {QOS_STATE_CONNECTED, QOS_STATE_RECEIVING, QOS_STATE_IDLE})) return true;
  EnterState(QOS_STATE_SENDING);
  bool ok = true;
  for (;;) {
    int written = 0;
    ok = action_->SendPending(&written);
    if ((mask_ & QOS_MEASURE_SEND_RATE) && written >= 0) sendRate_.Add(static_cast<uint32_t>(written));
    if (io_.current->Done()) {
      delete io_.current;
      io_.current = nullptr;
    }
    if (!ok || io_.current) break;
    // A layer told of the empty queue may send more, which becomes the current block.
    TakeNextBlock();
    if (!io_.current || !io_.socket) break;
  }
  if (state_ == QOS_STATE_SENDING) EnterState(QOS_STATE_IDLE);
  return ok;
}

void cpCQoSContext::OnWritable() {
  if (!io_.current) TakeNextBlock();
  if (!RunSendLoop()) PostClose();
}

void cpCQoSContext::OnReadable() {
  if (!io_.socket || !action_) return;
  if (!IsOneOf(state_, {QOS_STATE_CONNECTED, QOS_STATE_SENDING, QOS_STATE_IDLE})) return;
  idleSeconds_ = 0;
  EnterState(QOS_STATE_RECEIVING);
  uint32_t n = ReadQuietly();
  if (n > 0 && (mask_ & QOS_MEASURE_RECEIVE_RATE)) receiveRate_.Add(n);
  if (state_ == QOS_STATE_RECEIVING) EnterState(QOS_STATE_IDLE);
  if (n > 0) Deliver();
}

uint32_t cpCQoSContext::ReadQuietly() {
  // Every recv that leaves data behind would make Winsock post another read
  // notification, one per 1024-byte piece: a queue full of stale messages, each
  // costing a message turn and a recv that finds nothing. Reading with notifications
  // off and arming once afterwards posts at most one, and only when data remains.
  // Under Wine even a close-only selection costs a wake-up of its server per piece
  // (it watches the readable socket for the close), so nothing is selected while the
  // loop reads; a close that comes meanwhile ends the loop (recv answers 0) and is
  // posted when the socket is armed again.
  SOCKET handle = io_.socket->handle;
  HWND window = io_.socket->window->hwnd;
  UINT message = WM_SOCKET_NOTIFY_FIRST + io_.socket->slot;
  WSAAsyncSelect(handle, window, message, 0);
  uint32_t n = action_->ReceiveAvailable();
  if (!io_.socket) return n;
  // A spent budget leaves read notifications off: armed now, Winsock would post the next
  // one at once for the data still waiting, and the loop would spin until the tick,
  // which arms the socket again when it refills the budget. A close is still heard.
  if (action_->ReceiveHeld()) {
    WSAAsyncSelect(handle, window, message, FD_OOB | FD_CLOSE);
  } else {
    cpArmSelect(io_.socket);
  }
  return n;
}

void cpCQoSContext::OnPeerClosed() {
  // Whatever the peer sent before closing is still delivered.
  for (int i = 0; i < kMaxDrainReads && io_.socket && action_ &&
                  IsOneOf(state_, {QOS_STATE_CONNECTED, QOS_STATE_SENDING, QOS_STATE_IDLE});
       ++i) {
    uint32_t n = action_->ReceiveAvailable();
    if (n == 0) break;
    if (mask_ & QOS_MEASURE_RECEIVE_RATE) receiveRate_.Add(n);
    Deliver();
  }
  Close();
}

void cpCQoSContext::Deliver() {
  if (IsOneOf(state_, {QOS_STATE_CLOSING, QOS_STATE_CLOSED})) return;
  std::vector<uint8_t>& buffer = io_.received;
  uint32_t consumed = 0;
  if (!layers_.empty()) {
    vmCHold hold(this);
    vmSmartPtr bottom = layers_.back().specific;  // the layer may close us while it reads
    consumed = layers_.back().object->OnReceive(buffer.data(), static_cast<uint32_t>(buffer.size()));
  } else if (dispatcher_) {
    consumed = dispatcher_.As<nwCStreamDispatcher>()->FeedLoop(buffer.data(), static_cast<uint32_t>(buffer.size()));
  }
  if (consumed >= buffer.size() && buffer.capacity() <= kKeptReceiveCapacity) {
    // The storage stays for the next notification's reads: a fresh buffer would be
    // grown again piece by piece, with a copy and new pages at every doubling.
    buffer.clear();
  } else if (consumed >= buffer.size()) {
    std::vector<uint8_t>().swap(buffer);  // grown by a large body kept whole: let go
  } else {
    buffer.erase(buffer.begin(), buffer.begin() + consumed);
  }
  if (buffer.size() > kMaxReceiveBuffer) PostClose();
}

void cpCQoSContext::OnConnected() {
  if (connected_) return;
  StopConnectTimer();
  connected_ = true;
  EnterState(QOS_STATE_CONNECTED);
  ForLayersBottomUp([](nwIQoSNetStack* l) { return l->OnConnected(); });
  if (!RunSendLoop()) PostClose();
}

void cpCQoSContext::FailConnect() {
  EnterState(QOS_STATE_FAILED);
  StopConnectTimer();
  if (PostEvent(QOS_EVENT_CONNECT_FAILED)) return;
  DeliverEvent(QOS_EVENT_CONNECT_FAILED);  // never registered: nothing can be posted
}

void cpCQoSContext::OnRefused() { FailConnect(); }

void cpCQoSContext::OnHostUnreachable() {
  FailConnect();
  ForLayersBottomUp([](nwIQoSNetStack* l) { return l->OnHostUnreachable(); });
}

void cpCQoSContext::OnConnectTimeout(void* self) {
  auto* c = static_cast<cpCQoSContext*>(self);
  vmCHold hold(c);
  c->FailConnect();
}

void cpCQoSContext::DeliverEvent(uint32_t code) {
  vmCHold hold(this);
  if (mask_ & code) ForLayersBottomUp([code](nwIQoSNetStack* l) { return l->OnEvent(code); });
  if (code == QOS_EVENT_CONNECT_FAILED || code == QOS_EVENT_CLOSE) Close();
}

void cpCQoSContext::OnRegistryTick() {
  if (idleSeconds_ == idleTimeout_ && (mask_ & QOS_EVENT_IDLE_TIMEOUT)) PostEvent(QOS_EVENT_IDLE_TIMEOUT);
  ++idleSeconds_;
  if (!action_) return;
  int totals[2] = {0, 0};
  action_->Tick(totals);
  if (action_->TakeReceiveHeld() || action_->TakeSendHeld()) ArmSelect();
}

void cpCQoSContext::FailLater() {
  if (IsOneOf(state_, {QOS_STATE_FAILED, QOS_STATE_CLOSING, QOS_STATE_CLOSED})) return;
  EnterState(QOS_STATE_CONNECTING);
  StartConnectTimer(0);
}

void cpCQoSContext::StartConnectTimer(uint32_t milliseconds) {
  StopConnectTimer();
  cpCQoS* registry = cpCQoS::Instance();
  connectTimer_.CreateInstance(TID_TIMER);
  connectTimer_.As<cpCTimer>()->Start(milliseconds, OnConnectTimeout, this, TIMER_ID_CONNECT,
                                      registry ? registry->NetworkLock() : vmSmartPtr());
}

void cpCQoSContext::EnterState(QosState next) {
  cpTraceTransition("connection", this, kStateNames[state_], kStateNames[next]);
  state_ = next;
}

void cpCQoSContext::StopConnectTimer() {
  if (!connectTimer_) return;
  connectTimer_.As<cpCTimer>()->Stop();
  connectTimer_.Reset();
}

template <class Call>
void cpCQoSContext::ForLayersBottomUp(Call call) {
  std::vector<Layer> layers = layers_;  // a layer may change the stack while it is told
  for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    if (!call(it->object)) return;
}

int cpCQoSContext::IndexOf(const nwIQoSNetStack* layer) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].object == layer) return static_cast<int>(i);
  return -1;
}

void cpCQoSContext::RateMeter::Add(uint32_t bytes) {
  if (!running) {
    running = true;
    start = cpReadWallClock();
  }
  total += bytes;
}

int cpCQoSContext::RateMeter::Take() {
  cpWallTime now = cpReadWallClock();
  int64_t elapsed = (static_cast<int64_t>(now.seconds) - start.seconds) * 1000 + now.millis - start.millis;
  int rate = (running && elapsed > 0) ? static_cast<int>(static_cast<int64_t>(total) * 1000 / elapsed) : 0;
  running = false;
  total = 0;
  return rate;
}
