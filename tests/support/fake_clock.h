// A wall clock the tests move by hand; installed with FakeClockScope.
#pragma once
#include <cstdint>

#include "netcore/wall_clock.h"

class FakeClockScope {
 public:
  // Installs the fake clock at the given time (seconds since 1970, milliseconds).
  FakeClockScope(uint32_t seconds, uint16_t millis);
  ~FakeClockScope();

  void Set(uint32_t seconds, uint16_t millis);
  void AdvanceMs(uint32_t ms);
  cpWallTime Now() const;
};
