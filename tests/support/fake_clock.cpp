/*
 * Keeps the fake time in one file-level variable that FakeNow returns. A FakeClockScope sets that
 * time and installs FakeNow through cpSetWallClock, and its destructor installs null. All scopes
 * share one time.
 */
#include "tests/support/fake_clock.h"

namespace {

cpWallTime g_now{};

cpWallTime FakeNow() { return g_now; }

}  // namespace

FakeClockScope::FakeClockScope(uint32_t seconds, uint16_t millis) {
  Set(seconds, millis);
  cpSetWallClock(FakeNow);
}

FakeClockScope::~FakeClockScope() { cpSetWallClock(nullptr); }

void FakeClockScope::Set(uint32_t seconds, uint16_t millis) { g_now = {seconds, millis}; }

void FakeClockScope::AdvanceMs(uint32_t ms) {
  // Carries whole seconds: .950 plus 100 ms gives the next second and .050.
  uint32_t total = g_now.millis + ms;
  g_now = {g_now.seconds + total / 1000, static_cast<uint16_t>(total % 1000)};
}

cpWallTime FakeClockScope::Now() const { return g_now; }
