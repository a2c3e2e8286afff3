/*
 * Writes one debugger line for each state transition, but only when tracing was asked for at
 * process start.
 */
#include "netcore/state_trace.h"

#include <windows.h>

#include <cstdio>

namespace {

bool TracingWanted() {
  // Read once, so a later change to the environment has no effect.
  static const bool wanted = GetEnvironmentVariableA("QZT_TRACE_STATES", nullptr, 0) > 0;
  return wanted;
}

}  // namespace

void cpTraceTransition(const char* machine, const void* object, const char* from, const char* to) {
  if (from == to || !TracingWanted()) return;  // a state entered again is no transition
  char line[160];
  std::snprintf(line, sizeof line, "%s %p: %s -> %s\n", machine, object, from, to);
  OutputDebugStringA(line);
}
