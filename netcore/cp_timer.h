// Periodic timers. Every cpCTimer is driven by the one process-wide cpCTimerScheduler,
// whose 100 ms Win32 thread timer runs on the worker thread. A timer keeps its phase:
// firing k is due at start + k x period, and a late timer catches up one firing per tick.
#pragma once
#include <windows.h>

#include <cstdint>

#include "netcore/component.h"
#include "netcore/ptr_list.h"
#include "netcore/smart_ptr.h"
#include "netcore/wall_clock.h"

class cpCMutex;

using cpTimerCallback = void (*)(void* user);

// Timer ids the network core passes to Start; the scheduler only stores them.
constexpr uint32_t TIMER_ID_COLLECTOR = 0x1000001;
constexpr uint32_t TIMER_ID_QOS_TICK = 0x1000002;
constexpr uint32_t TIMER_ID_CONNECT = 0x1000003;
constexpr uint32_t TIMER_ID_ANY = 0xFFFFFFFF;

class cpCTimer : public vmCComponent {
 public:
  ~cpCTimer() override;

  // Starts (or starts again) with the first firing one period from now. The timer
  // holds keepAlive while it exists. Starting a registered timer registers it again.
  virtual vmResult Start(uint32_t periodMs, cpTimerCallback callback, void* user, uint32_t timerId,
                         vmSmartPtr keepAlive);
  // After Stop a firing already collected by the current scan is skipped.
  virtual vmResult Stop();
  // Starts the phase again from now; the registration is unchanged.
  virtual vmResult Restart();

  // Scheduler side.
  bool IsDue(cpWallTime now) const;
  bool IsArmed() const { return callback_ != nullptr; }
  void Rebase(cpWallTime now);
  void Fire();

 private:
  void SetPhase(cpWallTime start);
  void ComputeDue();

  cpTimerCallback callback_ = nullptr;
  void* user_ = nullptr;
  cpWallTime due_{};
  cpWallTime start_{};
  uint32_t period_ = 0;
  vmSmartPtr keepAlive_;
  uint64_t fireCount_ = 0;  // 64-bit: period x count must not wrap after weeks of firing
};

class cpCTimerScheduler {
 public:
  // The scheduler of the process, or null when none is running.
  static cpCTimerScheduler* Instance();
  // Creates the process's scheduler with its 100 ms Win32 timer on the calling thread.
  // CP_E_FAIL when SetTimer fails; the scheduler then exists but never fires.
  static vmResult Create(const vmSmartPtr& networkLock);
  static void Destroy();
  // Forgets the process's scheduler without touching it: its lock may be owned by a
  // thread that was terminated, so neither locking nor freeing it is safe.
  static void Abandon();

  void Register(cpCTimer* timer, uint32_t timerId);
  // Removes the first entry of timer; an unknown timer is ignored.
  void Unregister(cpCTimer* timer);
  // Removes every entry of timer (a timer being destroyed).
  void UnregisterAll(cpCTimer* timer);
  // One 100 ms scan: detects clock jumps, then fires every due timer once.
  void Tick();
  int EntryCount() const { return entries_.Count(); }

 private:
  struct Entry {
    cpCTimer* timer;
    uint32_t timerId;
    int refs;
  };

  explicit cpCTimerScheduler(const vmSmartPtr& lock);
  ~cpCTimerScheduler();
  static void DropEntry(Entry* entry);
  cpCMutex* Lock() const;

  vmCPtrListOf<Entry> entries_;
  vmSmartPtr lock_;
  cpWallTime previous_{};
  UINT_PTR win32Timer_ = 0;
};

// The worker thread's message loop calls this after every message it dispatches.
// Windows makes WM_TIMER only while no posted message waits, so a busy queue (a fast
// download posts a socket notification per read) would starve the timers; this runs
// the timer procedure whenever 100 ms have passed since it last ran.
void cpRunTimersIfLate();
