#!/usr/bin/env bash
# Shared by the scripts that walk the launcher's window from outside (scripts/run.sh,
# tests/e2e/e2e_test.sh). Source it; `driver` needs driver_exe set to
# tools/window_driver's window_driver.exe and the Wine environment in place.

# driver ARGS...: one step of the window driver; its output without CRs, its status.
driver() { wine "$driver_exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# wait_pid_end PID SECONDS: waits until the background process PID (a child of this
# shell) ended; its status, or 124 when it still runs after SECONDS.
wait_pid_end() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && return 124
  wait "$1"
}
