// CNpn brings the network core's process-wide services up and down on the worker
// thread: the timer scheduler and the deferred-release collector. The job manager
// owns exactly one.
#pragma once
#include "netcore/smart_ptr.h"

class CNpn {
 public:
  // networkLock holds the worker thread's cpCMutex.
  explicit CNpn(const vmSmartPtr& networkLock);
  ~CNpn();
  CNpn(const CNpn&) = delete;
  CNpn& operator=(const CNpn&) = delete;

  // False when a service could not start; the network core must then not be used.
  bool Started() const { return started_; }

  // Forgets the process-wide services without shutting them down, after the worker
  // thread had to be terminated and may have died holding the network lock. A later
  // start then begins afresh instead of waiting for that lock forever.
  static void Abandon();

 private:
  bool started_ = false;
};
