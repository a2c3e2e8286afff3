/*
 * Checks deferred release: the collector holds a reference to each object it is given and releases
 * it on a sweep once its time has passed. Sweeps stop at the first entry that has not yet expired,
 * and Shutdown releases everything regardless of the clock.
 */
#include <gtest/gtest.h>

#include "netcore/garbage_collector.h"
#include "tests/support/fake_clock.h"

namespace {

int g_destroyed = 0;

class Probe : public vmCComponent {
 public:
  ~Probe() override { ++g_destroyed; }
};

vmSmartPtr NewProbe() {
  vmSmartPtr p;
  p = new Probe();
  return p;
}

class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = 0; }
  // Shutdown releases whatever is still pending, so no object carries over into the next test.
  void TearDown() override { vmCGarbageCollector::Shutdown(); }
  FakeClockScope clock_{1000, 0};
};

TEST_F(CollectorTest, ReleasedByFirstSweepFourSecondsLater) {
  vmCGarbageCollector* gc = vmCGarbageCollector::Instance();
  gc->DeferRelease(NewProbe());  // the caller's reference is gone on return
  EXPECT_EQ(0, g_destroyed);
  // Just before four seconds have passed the object survives, and at exactly 1004 the next sweep
  // destroys it.
  clock_.Set(1003, 999);
  gc->Sweep();
  EXPECT_EQ(0, g_destroyed);
  clock_.Set(1004, 0);
  gc->Sweep();
  EXPECT_EQ(1, g_destroyed);
  EXPECT_EQ(0, gc->PendingCount());
}

TEST_F(CollectorTest, LaterExpiryInFrontHoldsBackTheRest) {
  vmCGarbageCollector* gc = vmCGarbageCollector::Instance();
  gc->DeferRelease(NewProbe());  // expires at 1003
  clock_.Set(990, 0);           // the clock went back
  gc->DeferRelease(NewProbe());  // expires at 993
  clock_.Set(995, 0);
  // The second object's time has passed, but the first one, queued ahead of it, has not expired,
  // so this sweep releases neither.
  gc->Sweep();
  EXPECT_EQ(0, g_destroyed);
  clock_.Set(1004, 0);
  gc->Sweep();
  EXPECT_EQ(2, g_destroyed);
}

TEST_F(CollectorTest, EmptyPointerIsIgnoredAndShutdownReleasesEverything) {
  vmCGarbageCollector* gc = vmCGarbageCollector::Instance();
  // An empty pointer is never queued.
  gc->DeferRelease(vmSmartPtr());
  EXPECT_EQ(0, gc->PendingCount());
  gc->DeferRelease(NewProbe());
  gc->DeferRelease(NewProbe());
  vmCGarbageCollector::Shutdown();
  EXPECT_EQ(2, g_destroyed);
}

}  // namespace
