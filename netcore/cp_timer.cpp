/*
 * Runs periodic timers from one Windows timer that ticks every 100 ms: its procedure takes the
 * network lock and lets the single scheduler scan its entries. A cpCTimer's due time is its start
 * plus period times its firing count, so late scans do not shift later firings. Start registers
 * only once Create has set the scheduler, and Destroy or Abandon clears the globals the procedure
 * reads.
 */
#include "netcore/cp_timer.h"

#include <cstdlib>
#include <vector>

#include "netcore/cp_mutex.h"

namespace {

constexpr UINT kTickMs = 100;
// A firing counts as due this close before its time (the scan is coarse).
constexpr uint32_t kDueToleranceMs = 10;
// A wall-clock change of 3 s or more between two scans makes every timer restart its phase from
// the new time.
constexpr int64_t kClockJumpMs = 3000;

cpCTimerScheduler* g_scheduler = nullptr;
volatile LONG g_schedulerActive = 0;
// The timer procedure's own reference to the network lock and its target.
vmSmartPtr* g_procLock = nullptr;
ULONGLONG g_lastTimerRun = 0;

cpWallTime AddMillis(cpWallTime t, uint64_t ms) {
  // Carries whole seconds out of the millisecond sum: 1 s 800 ms plus 700 ms gives total 1500, so
  // 2 s 500 ms.
  uint64_t total = t.millis + ms;
  return {static_cast<uint32_t>(t.seconds + total / 1000), static_cast<uint16_t>(total % 1000)};
}

int64_t MillisOf(cpWallTime t) { return static_cast<int64_t>(t.seconds) * 1000 + t.millis; }

void RunTimerProcedure() {
  // Stamped first, even with no scheduler, so cpRunTimersIfLate does not call again within the
  // next tick.
  g_lastTimerRun = GetTickCount64();
  if (!g_procLock) return;
  cpCMutex* lock = g_procLock->As<cpCMutex>();
  cpCLockGuard guard(lock);
  if (g_schedulerActive > 0 && g_scheduler) g_scheduler->Tick();
}

VOID CALLBACK TimerProcedure(HWND, UINT, UINT_PTR, DWORD) { RunTimerProcedure(); }

}  // namespace

// ---- cpCTimer ----

cpCTimer::~cpCTimer() {
  if (cpCTimerScheduler* s = cpCTimerScheduler::Instance()) s->UnregisterAll(this);
}

vmResult cpCTimer::Start(uint32_t periodMs, cpTimerCallback callback, void* user, uint32_t timerId,
                         vmSmartPtr keepAlive) {
  period_ = periodMs;
  callback_ = callback;
  user_ = user;
  keepAlive_ = keepAlive;
  SetPhase(cpReadWallClock());
  if (cpCTimerScheduler* s = cpCTimerScheduler::Instance()) s->Register(this, timerId);
  return CP_OK;
}

vmResult cpCTimer::Stop() {
  if (cpCTimerScheduler* s = cpCTimerScheduler::Instance()) s->Unregister(this);
  due_.seconds = 0;
  callback_ = nullptr;
  user_ = nullptr;
  return CP_OK;
}

vmResult cpCTimer::Restart() {
  SetPhase(cpReadWallClock());
  return CP_OK;
}

bool cpCTimer::IsDue(cpWallTime now) const {
  // Compares seconds first; within the same second a due time up to 10 ms ahead already counts.
  if (due_.seconds != now.seconds) return due_.seconds < now.seconds;
  return due_.millis <= now.millis + kDueToleranceMs;
}

void cpCTimer::Rebase(cpWallTime now) { SetPhase(now); }

void cpCTimer::Fire() {
  ++fireCount_;
  // Computed before the callback so that a Stop inside it, which zeroes due_, is not overwritten.
  ComputeDue();
  callback_(user_);
}

void cpCTimer::SetPhase(cpWallTime start) {
  start_ = start;
  fireCount_ = 1;
  ComputeDue();
}

// With period 250 and count 3 the timer is due 750 ms after its start; the count starts at 1, so
// the first firing comes one period after start.
void cpCTimer::ComputeDue() { due_ = AddMillis(start_, static_cast<uint64_t>(period_) * fireCount_); }

// ---- cpCTimerScheduler ----

cpCTimerScheduler* cpCTimerScheduler::Instance() { return g_scheduler; }

vmResult cpCTimerScheduler::Create(const vmSmartPtr& networkLock) {
  g_scheduler = new cpCTimerScheduler(networkLock);
  g_procLock = new vmSmartPtr(networkLock);
  // A thread timer with no window; its procedure runs from the message loop of the creating
  // thread.
  g_scheduler->win32Timer_ = SetTimer(nullptr, 10, kTickMs, TimerProcedure);
  if (!g_scheduler->win32Timer_) return CP_E_FAIL;
  InterlockedIncrement(&g_schedulerActive);
  g_lastTimerRun = GetTickCount64();
  return CP_OK;
}

void cpCTimerScheduler::Destroy() {
  cpCTimerScheduler* s = g_scheduler;
  if (!s) return;
  {
    cpCLockGuard guard(s->Lock());
    if (s->win32Timer_) {
      InterlockedDecrement(&g_schedulerActive);
      KillTimer(nullptr, s->win32Timer_);
    }
    // The procedure's reference can go under the lock, because the scheduler's own lock_ keeps the
    // mutex alive until delete s.
    delete g_procLock;
    g_procLock = nullptr;
    g_scheduler = nullptr;
  }
  // Deleted outside the guard, since the guard must release the mutex that this deletion may free.
  delete s;
}

void cpCTimerScheduler::Abandon() {
  // Clears the globals without freeing the scheduler, the reference or the Windows timer.
  g_scheduler = nullptr;
  g_procLock = nullptr;
  InterlockedExchange(&g_schedulerActive, 0);
}

cpCTimerScheduler::cpCTimerScheduler(const vmSmartPtr& lock) : lock_(lock) {}

cpCTimerScheduler::~cpCTimerScheduler() {
  std::vector<Entry*> all;
  entries_.CopyTo(all);
  entries_.Clear();
  for (auto it = all.rbegin(); it != all.rend(); ++it) DropEntry(*it);
}

cpCMutex* cpCTimerScheduler::Lock() const { return lock_.As<cpCMutex>(); }

void cpCTimerScheduler::Register(cpCTimer* timer, uint32_t timerId) {
  cpCLockGuard guard(Lock());
  entries_.Append(new Entry{timer, timerId, 1});
}

void cpCTimerScheduler::Unregister(cpCTimer* timer) {
  cpCLockGuard guard(Lock());
  for (Entry* e : entries_) {
    if (e->timer != timer) continue;
    entries_.Remove(e);
    DropEntry(e);
    return;
  }
}

void cpCTimerScheduler::UnregisterAll(cpCTimer* timer) {
  cpCLockGuard guard(Lock());
  std::vector<Entry*> all;
  entries_.CopyTo(all);
  for (Entry* e : all) {
    if (e->timer != timer) continue;
    entries_.Remove(e);
    e->timer = nullptr;  // a scan that still holds the entry must not touch the timer
    DropEntry(e);
  }
}

void cpCTimerScheduler::DropEntry(Entry* entry) {
  if (--entry->refs == 0) delete entry;
}

void cpCTimerScheduler::Tick() {
  if (entries_.Count() == 0) return;

  std::vector<Entry*> snapshot;
  cpWallTime now;
  {
    cpCLockGuard guard(Lock());
    now = cpReadWallClock();
    // The first scan has no previous time, so it never counts as a jump.
    bool hadPrevious = previous_.seconds != 0 || previous_.millis != 0;
    bool jumped = hadPrevious && std::llabs(MillisOf(now) - MillisOf(previous_)) >= kClockJumpMs;
    previous_ = now;

    entries_.CopyTo(snapshot);
    for (Entry* e : snapshot) {
      // Both the timer and its entry gain a reference, so a callback that unregisters or drops a
      // timer cannot free either during the scan.
      e->timer->AddRef();
      ++e->refs;
      if (jumped) e->timer->Rebase(now);
    }
  }

  // The snapshot's reference keeps every timer alive until the end of the scan. One
  // that only the snapshot still holds was dropped by its owner in an earlier callback:
  // its user pointer may be gone, so it does not fire.
  std::vector<cpCTimer*> timers;
  for (Entry* e : snapshot) timers.push_back(e->timer);
  for (cpCTimer* t : timers)
    if (t->RefCount() > 1 && t->IsArmed() && t->IsDue(now)) t->Fire();
  for (size_t i = 0; i < snapshot.size(); ++i) {
    timers[i]->Release();
    DropEntry(snapshot[i]);
  }
}

void cpRunTimersIfLate() {
  if (GetTickCount64() - g_lastTimerRun >= kTickMs) RunTimerProcedure();
}
