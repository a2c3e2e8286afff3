// vmCGarbageCollector: deferred release. Owners of connections never drop the last
// reference from inside a callback; they hand it here, and the object lives on for
// at least three seconds, until a 3000 ms sweep finds it expired.
#pragma once
#include <cstdint>

#include "netcore/ptr_list.h"
#include "netcore/smart_ptr.h"

class vmCGarbageCollector {
 public:
  // The process's collector, created and started on first use.
  static vmCGarbageCollector* Instance();
  // Releases every deferred object at once and frees the collector.
  static void Shutdown();
  // Forgets the collector without touching it (its lock may belong to a dead thread).
  static void Abandon();

  // Keeps its own reference to what object holds until 3 s from now have passed.
  void DeferRelease(vmSmartPtr object);
  // Releases expired entries from the front; stops at the first one not expired.
  void Sweep();
  int PendingCount() const { return entries_.Count(); }

 private:
  struct Entry {
    vmSmartPtr object;
    uint32_t expiry;
  };

  vmCGarbageCollector();
  ~vmCGarbageCollector();
  static void OnSweepTimer(void* self);

  vmSmartPtr timer_;
  vmCPtrListOf<Entry> entries_;
};
