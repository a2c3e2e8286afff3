/*
 * Reads the time through a replaceable function pointer that starts as the real clock; a null
 * replacement restores it.
 */
#include "netcore/wall_clock.h"

#include <sys/timeb.h>

namespace {

cpWallTime RealClock() {
  __timeb64 now{};
  _ftime64_s(&now);
  return {static_cast<uint32_t>(now.time), static_cast<uint16_t>(now.millitm)};
}

cpWallClockFn g_clock = RealClock;

}  // namespace

cpWallTime cpReadWallClock() { return g_clock(); }

void cpSetWallClock(cpWallClockFn clock) { g_clock = clock ? clock : RealClock; }
