#include "netcore/npn.h"

#include "netcore/cp_timer.h"
#include "netcore/garbage_collector.h"

CNpn::CNpn(const vmSmartPtr& networkLock) {
  started_ = vmSucceeded(cpCTimerScheduler::Create(networkLock));
  vmCGarbageCollector::Instance();
}

CNpn::~CNpn() {
  vmCGarbageCollector::Shutdown();
  cpCTimerScheduler::Destroy();
}

void CNpn::Abandon() {
  vmCGarbageCollector::Abandon();
  cpCTimerScheduler::Abandon();
}
