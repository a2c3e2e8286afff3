/*
 * Reads this process's CPU time and peak working set for the benchmarks.
 */
#include "bench/process_measure.h"

#include <windows.h>
#include <psapi.h>

double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  // FILETIME counts 100 ns units in two 32-bit halves, so the joined value divided by 1e7 gives
  // seconds.
  auto seconds = [](FILETIME f) { return (static_cast<unsigned long long>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; };
  return seconds(kernel) + seconds(user);
}

double PeakMiB() {
  PROCESS_MEMORY_COUNTERS m{};
  GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
  return m.PeakWorkingSetSize / 1048576.0;
}
