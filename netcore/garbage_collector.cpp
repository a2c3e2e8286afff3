/*
 * Keeps a queue of deferred references, each with an expiry in whole wall-clock seconds, swept by
 * a 3000 ms cpCTimer the constructor starts; entries are appended in time order, so a sweep stops
 * at the first live one.
 */
#include "netcore/garbage_collector.h"

#include "netcore/cp_timer.h"
#include "netcore/wall_clock.h"

namespace {

constexpr uint32_t kSweepPeriodMs = 3000;
constexpr uint32_t kKeepSeconds = 3;

vmCGarbageCollector* g_collector = nullptr;

}  // namespace

vmCGarbageCollector* vmCGarbageCollector::Instance() {
  if (!g_collector) g_collector = new vmCGarbageCollector();
  return g_collector;
}

void vmCGarbageCollector::Shutdown() {
  vmCGarbageCollector* c = g_collector;
  g_collector = nullptr;
  delete c;
}

void vmCGarbageCollector::Abandon() { g_collector = nullptr; }

vmCGarbageCollector::vmCGarbageCollector() {
  timer_.CreateInstance(TID_TIMER);
  timer_.As<cpCTimer>()->Start(kSweepPeriodMs, OnSweepTimer, this, TIMER_ID_COLLECTOR, vmSmartPtr());
}

vmCGarbageCollector::~vmCGarbageCollector() {
  // The timer is stopped before the entries go, so no sweep runs on a collector being destroyed.
  timer_.As<cpCTimer>()->Stop();
  timer_.Reset();
  while (Entry* e = entries_.First()) {
    entries_.Remove(e);
    delete e;
  }
}

void vmCGarbageCollector::DeferRelease(vmSmartPtr object) {
  if (!object) return;
  entries_.Append(new Entry{object, cpReadWallClock().seconds + kKeepSeconds});
}

void vmCGarbageCollector::Sweep() {
  uint32_t now = cpReadWallClock().seconds;
  while (Entry* e = entries_.First()) {
    // Strictly later: deferred at 10.9 s (seconds 10, expiry 13), an object is freed once seconds
    // reaches 14, at least 3.1 s on.
    if (!(now > e->expiry)) return;
    entries_.Remove(e);
    delete e;
  }
}

void vmCGarbageCollector::OnSweepTimer(void* self) { static_cast<vmCGarbageCollector*>(self)->Sweep(); }
