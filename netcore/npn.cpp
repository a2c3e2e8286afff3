/*
 * Brings the network core up in a fixed order (Winsock 2.2, the timer scheduler, the connection
 * registry, the collector) and takes it down in reverse order. Started stays false when the timers
 * or the registry fail.
 */
#include "netcore/npn.h"

#include <winsock2.h>

#include "netcore/cp_timer.h"
#include "netcore/garbage_collector.h"
#include "netcore/qos.h"

CNpn::CNpn(const vmSmartPtr& networkLock) {
  WSADATA data{};
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  if (winsock_ && data.wVersion != MAKEWORD(2, 2)) {
    // Another version was granted: the sockets made later fail with their own codes.
    WSACleanup();
    winsock_ = false;
  }
  // cpCQoS::Create cleans up after its own failure, so only the scheduler is destroyed here.
  if (!vmSucceeded(cpCTimerScheduler::Create(networkLock)) || !cpCQoS::Create(networkLock)) {
    cpCTimerScheduler::Destroy();
    return;
  }
  // Asking for the instance brings the collector up before any connection can be handed to it.
  vmCGarbageCollector::Instance();
  started_ = true;
}

CNpn::~CNpn() {
  if (started_) {
    vmCGarbageCollector::Shutdown();
    cpCQoS::Destroy();
    cpCTimerScheduler::Destroy();
  }
  // WSACleanup runs only for a successful WSAStartup, so each start is matched by one cleanup.
  if (winsock_) WSACleanup();
}

void CNpn::Abandon() {
  vmCGarbageCollector::Abandon();
  cpCQoS::Abandon();
  cpCTimerScheduler::Abandon();
}
