/*
 * Supplies the process-wide ITipTimers, which passes Start and Stop straight to SetTimer and
 * KillTimer on the given window.
 */
#include "controls/tip_timers.h"

namespace {

class CSystemTipTimers : public ITipTimers {
 public:
  void Start(HWND window, UINT_PTR id, UINT periodMs) override { SetTimer(window, id, periodMs, nullptr); }
  void Stop(HWND window, UINT_PTR id) override { KillTimer(window, id); }
};

}  // namespace

ITipTimers& SystemTipTimers() {
  static CSystemTipTimers timers;
  return timers;
}
