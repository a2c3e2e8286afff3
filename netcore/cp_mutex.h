// cpCMutex: the re-entrant lock component. The worker thread creates one; it is both
// the library lock and the network lock, so nested locking on one thread is normal.
#pragma once
#include <windows.h>

#include "netcore/component.h"

class cpCMutex : public vmCComponent {
 public:
  cpCMutex();
  ~cpCMutex() override;

  virtual vmResult Lock();
  virtual vmResult Unlock();

  // Takes the lock if it is free or already ours, without waiting.
  bool TryLock();

 private:
  CRITICAL_SECTION* section_;
};

// Holds a cpCMutex for one scope.
class cpCLockGuard {
 public:
  explicit cpCLockGuard(cpCMutex* lock) : lock_(lock) { lock_->Lock(); }
  ~cpCLockGuard() { lock_->Unlock(); }
  cpCLockGuard(const cpCLockGuard&) = delete;
  cpCLockGuard& operator=(const cpCLockGuard&) = delete;

 private:
  cpCMutex* lock_;
};
