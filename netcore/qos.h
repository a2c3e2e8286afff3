// cpCQoS: the connection registry. It owns the hidden socket window that receives the
// Winsock notifications of every socket (message 1034 + slot) and the deferred
// connection events (message 1033), routes them to the connection in that slot, keeps
// the two process-wide bandwidth budgets and runs the per-second bandwidth tick.
#pragma once
#include <windows.h>

#include "netcore/qos_action.h"
#include "netcore/smart_ptr.h"
#include "netcore/socket_record.h"

class cpCMutex;
class cpCQoSContext;

// What a notification asks of a connection.
enum cpDispatchKind : int {
  DISPATCH_READABLE = 2,
  DISPATCH_WRITABLE = 3,
  DISPATCH_CONNECTED = 4,
  DISPATCH_CLOSED = 7,
  DISPATCH_REFUSED = 8,
  DISPATCH_UNREACHABLE = 9,
};

constexpr char kSocketWindowClass[] = "CAsyncSocket WavedownSDK Window";
constexpr uint32_t kGlobalBudgetBytesPerSecond = 104857600;

class cpCQoS {
 public:
  static cpCQoS* Instance();
  // Creates the registry with its socket window on the calling (worker) thread.
  // False when the window cannot be created; nothing is left behind then.
  static bool Create(const vmSmartPtr& networkLock);
  static void Destroy();
  // Forgets the registry without touching it (its lock may belong to a dead thread).
  static void Abandon();

  // Gives connection a slot and the socket notifications of record (a new TCP socket
  // when record is null). Null when no slot is free or no socket can be made; the
  // connection is then never notified and must fail on its own.
  cpSocketRecord* Register(cpCQoSContext* connection, cpSocketRecord* record);
  // Frees the slot, closes the socket and frees the record; record becomes null.
  void Unregister(cpSocketRecord*& record);
  void Dispatch(int slot, cpDispatchKind kind);

  HWND Window() const { return window_.hwnd; }
  const vmSmartPtr& NetworkLock() const { return lock_; }
  cpBandwidthBudget* ReceiveBudget() { return &receiveBudget_; }
  cpBandwidthBudget* SendBudget() { return &sendBudget_; }
  cpCQoSContext* SlotAt(int slot) const { return slots_[slot]; }
  // The once-a-second bandwidth tick: refills budgets, counts idle seconds, wakes
  // connections that were held back.
  void Tick();

  // Socket window procedure (public for the window class only).
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  explicit cpCQoS(const vmSmartPtr& lock);
  ~cpCQoS();
  bool CreateWindowAndTimer();
  int FindFreeSlot() const;
  cpCMutex* Lock() const;
  // The connection in slot holding handle, or null (stale notifications are dropped).
  cpCQoSContext* ConnectionFor(int slot, SOCKET handle) const;
  void OnSocketNotification(int slot, SOCKET handle, WORD event, WORD error);
  static void OnTickTimer(void* self);

  vmSmartPtr lock_;
  vmSmartPtr tickTimer_;
  cpWindowRecord window_{nullptr, 0};
  cpCQoSContext* slots_[kSocketSlots] = {};
  int nextFree_ = 0;
  cpBandwidthBudget sendBudget_{kGlobalBudgetBytesPerSecond, 0};
  cpBandwidthBudget receiveBudget_{kGlobalBudgetBytesPerSecond, 0};
};
