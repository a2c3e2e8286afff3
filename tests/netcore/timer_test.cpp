#include <gtest/gtest.h>

#include <vector>

#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"
#include "tests/support/fake_clock.h"

namespace {

constexpr uint32_t kBase = 1700000000;  // some wall-clock second

struct Firings {
  std::vector<cpWallTime> at;
  FakeClockScope* clock = nullptr;
  static void Record(void* self) {
    auto* f = static_cast<Firings*>(self);
    f->at.push_back(f->clock->Now());
  }
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lock_.CreateInstance(TID_MUTEX);
    ASSERT_EQ(CP_OK, cpCTimerScheduler::Create(lock_));
    firings_.clock = &clock_;
  }
  void TearDown() override { cpCTimerScheduler::Destroy(); }

  vmSmartPtr StartTimer(uint32_t periodMs, cpTimerCallback cb, void* user) {
    vmSmartPtr t;
    t.CreateInstance(TID_TIMER);
    t.As<cpCTimer>()->Start(periodMs, cb, user, TIMER_ID_ANY, vmSmartPtr());
    return t;
  }
  // Moves the clock to base + ms and runs one scan.
  void TickAt(uint32_t ms) {
    clock_.Set(kBase + ms / 1000, static_cast<uint16_t>(ms % 1000));
    cpCTimerScheduler::Instance()->Tick();
  }

  FakeClockScope clock_{kBase, 950};
  vmSmartPtr lock_;
  Firings firings_;
};

TEST_F(TimerTest, KeepsPhaseWithTolerance) {
  vmSmartPtr t = StartTimer(1000, Firings::Record, &firings_);  // started at .950
  TickAt(1930);
  EXPECT_EQ(0u, firings_.at.size());
  TickAt(1940);  // 10 ms early counts as due
  ASSERT_EQ(1u, firings_.at.size());
  TickAt(2990);  // a late scan fires once ...
  TickAt(3939);  // ... and the next firing is still due at start + 3000
  EXPECT_EQ(2u, firings_.at.size());
  TickAt(3940);
  EXPECT_EQ(3u, firings_.at.size());
  t.As<cpCTimer>()->Stop();
}

TEST_F(TimerTest, LateTimerCatchesUpOneFiringPerTick) {
  clock_.Set(kBase, 0);
  vmSmartPtr t = StartTimer(1000, Firings::Record, &firings_);
  TickAt(100);
  TickAt(2900);  // due at 1000 and 2000: one firing now
  EXPECT_EQ(1u, firings_.at.size());
  TickAt(3000);
  EXPECT_EQ(2u, firings_.at.size());
  TickAt(3100);  // due 3000
  EXPECT_EQ(3u, firings_.at.size());
  TickAt(3200);  // caught up: next is due at 4000
  EXPECT_EQ(3u, firings_.at.size());
}

TEST_F(TimerTest, ClockJumpRebasesEveryTimerWithoutBurst) {
  clock_.Set(kBase, 0);
  vmSmartPtr t = StartTimer(1000, Firings::Record, &firings_);
  TickAt(100);
  TickAt(5100);  // 5 s forward: rebased to fire at 6100
  TickAt(5200);
  TickAt(5300);
  EXPECT_EQ(0u, firings_.at.size());
  TickAt(6100);
  EXPECT_EQ(1u, firings_.at.size());
  TickAt(2000);  // and back again by 4.1 s: rebased, no firing
  EXPECT_EQ(1u, firings_.at.size());
  TickAt(3000);
  EXPECT_EQ(2u, firings_.at.size());
}

struct StopOther {
  vmSmartPtr* other;
  bool reset;
  static void Run(void* self) {
    auto* s = static_cast<StopOther*>(self);
    if (s->reset) {
      s->other->Reset();  // drops the last reference in the middle of the scan
    } else {
      s->other->As<cpCTimer>()->Stop();
    }
  }
};

TEST_F(TimerTest, DueTimeDoesNotWrapAfterFourBillionMilliseconds) {
  // The second firing of this period is due 2^32 + 2000 ms after the start; kept in 32
  // bits it would read as 2 s after the start and fire on every scan.
  constexpr uint32_t kPeriod = 0x80000000u + 1000;
  clock_.Set(kBase, 0);
  vmSmartPtr t = StartTimer(kPeriod, Firings::Record, &firings_);
  uint32_t ms = 0;
  for (int scans = 0; scans < 800000 && ms < kPeriod; ++scans) TickAt(ms += 2900);  // under the jump limit
  ASSERT_GE(ms, kPeriod);
  EXPECT_EQ(1u, firings_.at.size());
  TickAt(ms + 100);
  TickAt(ms + 200);
  EXPECT_EQ(1u, firings_.at.size());
  t.As<cpCTimer>()->Stop();
}

TEST_F(TimerTest, TimerStoppedOrReleasedByAnotherInSameScanDoesNotFire) {
  for (bool reset : {false, true}) {
    clock_.Set(kBase, 0);
    firings_.at.clear();
    vmSmartPtr second;
    StopOther stopper{&second, reset};
    vmSmartPtr first = StartTimer(1000, StopOther::Run, &stopper);
    second = StartTimer(1000, Firings::Record, &firings_);
    TickAt(1000);
    EXPECT_EQ(0u, firings_.at.size()) << "reset=" << reset;
    TickAt(2000);
    EXPECT_EQ(0u, firings_.at.size()) << "reset=" << reset;
    first.As<cpCTimer>()->Stop();
  }
  EXPECT_EQ(0, cpCTimerScheduler::Instance()->EntryCount());
}

TEST_F(TimerTest, RestartAndStopAndRegistrationCount) {
  clock_.Set(kBase, 0);
  vmSmartPtr t = StartTimer(1000, Firings::Record, &firings_);
  EXPECT_EQ(1, cpCTimerScheduler::Instance()->EntryCount());
  TickAt(900);
  t.As<cpCTimer>()->Restart();  // next firing at 1900
  TickAt(1000);
  EXPECT_EQ(0u, firings_.at.size());
  TickAt(1900);
  EXPECT_EQ(1u, firings_.at.size());
  t.As<cpCTimer>()->Stop();
  EXPECT_EQ(0, cpCTimerScheduler::Instance()->EntryCount());
  TickAt(5000);
  EXPECT_EQ(1u, firings_.at.size());
}

TEST_F(TimerTest, DestroyedTimerLeavesNoEntryBehind) {
  {
    vmSmartPtr t = StartTimer(1000, Firings::Record, &firings_);
    EXPECT_EQ(1, cpCTimerScheduler::Instance()->EntryCount());
  }
  EXPECT_EQ(0, cpCTimerScheduler::Instance()->EntryCount());
  TickAt(5000);
  EXPECT_EQ(0u, firings_.at.size());
}

}  // namespace
