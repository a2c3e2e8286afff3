/*
 * Keeps connections in a fixed table of socket slots and turns Winsock messages into their
 * callbacks. Register gives a socket the first free slot at or after a rotating start, and
 * WSAAsyncSelect posts its events to a hidden window as the message WM_SOCKET_NOTIFY_FIRST plus
 * that slot. The window procedure takes the network lock and routes socket events, posted
 * connection events and host look-up results. A one-second timer resets the send and receive
 * budgets and ticks each connection. A filled slot holds one reference to its connection, taken in
 * Register and dropped in Unregister.
 */
#include "netcore/qos.h"

#include "netcore/host_lookup.h"

#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"
#include "netcore/qos_context.h"

namespace {

constexpr uint32_t kTickPeriodMs = 1000;
constexpr long kArmEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

cpCQoS* g_registry = nullptr;
// Non-zero while the socket window exists; the window procedure drops its messages once it is back
// to zero.
volatile LONG g_windowAlive = 0;
// The window procedure's own reference to the network lock.
vmSmartPtr* g_windowLock = nullptr;

bool IsSocketNotification(UINT msg) { return msg >= WM_SOCKET_NOTIFY_FIRST && msg <= WM_SOCKET_NOTIFY_LAST; }

}  // namespace

cpCQoS* cpCQoS::Instance() { return g_registry; }

bool cpCQoS::Create(const vmSmartPtr& networkLock) {
  cpCQoS* registry = new cpCQoS(networkLock);
  // Published before the window exists, so a failure path can go through Destroy, which clears it
  // again.
  g_registry = registry;
  if (registry->CreateWindowAndTimer()) return true;
  Destroy();
  return false;
}

void cpCQoS::Destroy() {
  cpCQoS* registry = g_registry;
  g_registry = nullptr;
  delete registry;
}

void cpCQoS::Abandon() {
  g_registry = nullptr;
  // Only the pointers are forgotten here: nothing is deleted, so the old lock is never touched
  // again.
  g_windowLock = nullptr;
  InterlockedExchange(&g_windowAlive, 0);
}

cpCQoS::cpCQoS(const vmSmartPtr& lock) : lock_(lock) {}

bool cpCQoS::CreateWindowAndTimer() {
  HINSTANCE self = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = self;
  wc.lpszClassName = kSocketWindowClass;
  // The return value is ignored, so a class left registered by an earlier start is simply reused.
  RegisterClassExA(&wc);  // already registered by an earlier start: fine
  delete g_windowLock;
  // The window procedure gets its own reference to the lock, so it never reads a registry that may
  // be being destroyed.
  g_windowLock = new vmSmartPtr(lock_);
  window_.hwnd = CreateWindowExA(0, kSocketWindowClass, kSocketWindowClass, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!window_.hwnd) return false;
  InterlockedIncrement(&g_windowAlive);
  tickTimer_.CreateInstance(TID_TIMER);
  tickTimer_.As<cpCTimer>()->Start(kTickPeriodMs, OnTickTimer, this, TIMER_ID_QOS_TICK, vmSmartPtr());
  return true;
}

cpCQoS::~cpCQoS() {
  if (tickTimer_) {
    tickTimer_.As<cpCTimer>()->Stop();
    tickTimer_.Reset();
  }
  if (window_.hwnd) {
    InterlockedDecrement(&g_windowAlive);
    DestroyWindow(window_.hwnd);
  }
  delete g_windowLock;
  g_windowLock = nullptr;
}

cpCMutex* cpCQoS::Lock() const { return lock_.As<cpCMutex>(); }

int cpCQoS::FindFreeSlot() const {
  for (int i = 0; i < kSocketSlots; ++i) {
    // The scan starts at nextFree_ and wraps around; with nextFree_ at 5 it tries 5, 6 and so on
    // to the end, then 0 to 4.
    int slot = (nextFree_ + i) % kSocketSlots;
    if (!slots_[slot]) return slot;
  }
  return -1;
}

cpSocketRecord* cpCQoS::Register(cpCQoSContext* connection, cpSocketRecord* record) {
  // With no record given, a new TCP socket is made; either way the socket becomes non-blocking
  // before it is armed.
  if (!record && !vmSucceeded(cpCreateSocket(record, SOCKET_KIND_TCP))) return nullptr;
  record->nonBlocking = 1;
  ioctlsocket(record->handle, FIONBIO, &record->nonBlocking);

  cpCLockGuard guard(Lock());
  // A full registry must never hand out an occupied slot: the registration fails.
  int slot = FindFreeSlot();
  if (slot < 0) {
    // On failure the record is consumed, including one passed in by the caller, so the caller must
    // not use it afterwards.
    closesocket(record->handle);
    cpFreeSocketRecord(record);
    return nullptr;
  }
  record->slot = slot;
  record->window = &window_;
  WSAAsyncSelect(record->handle, window_.hwnd, WM_SOCKET_NOTIFY_FIRST + slot, kArmEvents);
  slots_[slot] = connection;
  connection->AddRef();
  // nextFree_ moves to the first empty slot after the new one, or else wraps to the first empty
  // slot before it; with none empty it stays on the new slot and FindFreeSlot still scans the
  // whole table.
  nextFree_ = slot;
  for (int i = slot + 1; i < kSocketSlots; ++i) {
    if (!slots_[i]) {
      nextFree_ = i;
      return record;
    }
  }
  for (int i = 0; i < slot; ++i) {
    if (!slots_[i]) {
      nextFree_ = i;
      break;
    }
  }
  return record;
}

void cpCQoS::Unregister(cpSocketRecord*& record) {
  if (!record) return;
  cpCQoSContext* released = nullptr;
  {
    cpCLockGuard guard(Lock());
    int slot = record->slot;
    record->slot = -1;
    if (slot >= 0) {
      // Selecting no events stops notifications for this socket before its slot is emptied.
      WSAAsyncSelect(record->handle, window_.hwnd, WM_SOCKET_CONNECTION_EVENT, 0);
      released = slots_[slot];
      slots_[slot] = nullptr;
    }
  }
  closesocket(record->handle);
  cpFreeSocketRecord(record);
  // The slot's reference is dropped only after the lock is released and the socket is closed.
  if (released) released->Release();
}

cpCQoSContext* cpCQoS::ConnectionFor(int slot, SOCKET handle) const {
  cpCQoSContext* c = slots_[slot];
  // The handle check drops a late notification from an old socket whose slot now belongs to
  // another connection.
  return (c && c->SocketHandle() == handle) ? c : nullptr;
}

void cpCQoS::Dispatch(int slot, cpDispatchKind kind) {
  cpCLockGuard guard(Lock());
  cpCQoSContext* c = slots_[slot];
  if (!c) return;
  // The hold keeps the connection alive through its callback even if that callback unregisters it.
  vmCHold hold(c);
  switch (kind) {
    case DISPATCH_READABLE:
      c->OnReadable();
      break;
    case DISPATCH_WRITABLE:
      c->OnWritable();
      break;
    case DISPATCH_CONNECTED:
      c->OnConnected();
      break;
    case DISPATCH_CLOSED:
      c->OnPeerClosed();
      break;
    case DISPATCH_REFUSED:
      c->OnRefused();
      break;
    case DISPATCH_UNREACHABLE:
      c->OnHostUnreachable();
      break;
  }
}

void cpCQoS::OnSocketNotification(int slot, SOCKET handle, WORD event, WORD error) {
  if (handle == INVALID_SOCKET || !ConnectionFor(slot, handle)) return;
  switch (event) {
    case FD_READ:
      Dispatch(slot, DISPATCH_READABLE);
      break;
    case FD_WRITE:
      Dispatch(slot, DISPATCH_WRITABLE);
      break;
    case FD_CONNECT:
      // Only a success, a refusal or an unreachable host leads to a dispatch; FD_OOB and FD_ACCEPT
      // reach the default case and are ignored.
      if (error == 0) Dispatch(slot, DISPATCH_CONNECTED);
      if (error == WSAECONNREFUSED) Dispatch(slot, DISPATCH_REFUSED);
      if (error == WSAEHOSTUNREACH) Dispatch(slot, DISPATCH_UNREACHABLE);
      break;
    case FD_CLOSE:
      Dispatch(slot, DISPATCH_CLOSED);
      break;
    default:
      break;
  }
}

LRESULT CALLBACK cpCQoS::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool socketMessage = IsSocketNotification(msg);
  bool ours = socketMessage || msg == WM_SOCKET_CONNECTION_EVENT || msg == WM_HOST_LOOKUP_DONE;
  // Messages that are not ours are passed on without taking the network lock.
  if (!g_windowLock || !ours) return DefWindowProcA(hwnd, msg, wParam, lParam);
  cpCLockGuard guard(g_windowLock->As<cpCMutex>());
  cpCQoS* registry = g_registry;
  // After a shutdown or Abandon, socket messages go to the default procedure and the other
  // messages are answered with 0.
  if (!registry || g_windowAlive == 0) return socketMessage ? DefWindowProcA(hwnd, msg, wParam, lParam) : 0;
  if (msg == WM_HOST_LOOKUP_DONE) {
    cpOnHostLookupDone(wParam, lParam);
    return 0;
  }
  if (msg == WM_SOCKET_CONNECTION_EVENT) {
    // For a posted event wParam names the slot and lParam the event; a slot out of range or
    // already empty drops it.
    if (wParam < kSocketSlots && registry->slots_[wParam]) {
      cpCQoSContext* c = registry->slots_[wParam];
      vmCHold hold(c);
      c->DeliverPostedEvent(static_cast<uint32_t>(lParam));
    }
    return 0;
  }
  registry->OnSocketNotification(static_cast<int>(msg - WM_SOCKET_NOTIFY_FIRST), static_cast<SOCKET>(wParam),
                                 WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
  return 0;
}

void cpCQoS::OnTickTimer(void* self) { static_cast<cpCQoS*>(self)->Tick(); }

void cpCQoS::Tick() {
  cpCLockGuard guard(Lock());
  // Each tick starts a new one-second period with nothing granted from either budget.
  sendBudget_.granted = 0;
  receiveBudget_.granted = 0;
  for (cpCQoSContext* c : slots_) {
    if (!c) continue;
    // Held so a connection that closes itself in its tick stays alive until the loop moves past
    // it.
    vmCHold hold(c);
    c->OnRegistryTick();
  }
}
