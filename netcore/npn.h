// CNpn brings the network core up and down on the worker thread: Winsock, the timer
// scheduler, the connection registry with its socket window, and the deferred-release
// collector. The job manager owns exactly one.
#pragma once
#include "netcore/smart_ptr.h"

class CNpn {
 public:
  // networkLock holds the worker thread's cpCMutex.
  explicit CNpn(const vmSmartPtr& networkLock);
  ~CNpn();
  CNpn(const CNpn&) = delete;
  CNpn& operator=(const CNpn&) = delete;

  // False when the socket window or the timers could not be made: nothing of the
  // network core is left running then, and the library must not start.
  bool Started() const { return started_; }

  // Forgets the process-wide services without shutting them down, after the worker
  // thread had to be terminated and may have died holding the network lock. A later
  // start then begins afresh instead of waiting for that lock forever.
  static void Abandon();

 private:
  bool started_ = false;
  bool winsock_ = false;
};
