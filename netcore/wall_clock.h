// The wall clock the timers and the collector read. Tests replace it so that phase,
// catch-up, clock jumps and expiry can be checked without sleeping.
#pragma once
#include <cstdint>

struct cpWallTime {
  uint32_t seconds;  // low 32 bits of the time in seconds since 1970
  uint16_t millis;
};

using cpWallClockFn = cpWallTime (*)();

cpWallTime cpReadWallClock();
// Installs a replacement clock; null restores the real one.
void cpSetWallClock(cpWallClockFn clock);
