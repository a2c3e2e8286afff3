// Tooltip timers on a clock that the test moves by hand: Advance delivers WM_TIMER for
// every firing that falls due on the way, in time order, as Win32 would.
#pragma once
#include <windows.h>

#include <map>

#include "controls/tip_timers.h"

class FakeTipTimers : public ITipTimers {
 public:
  void Start(HWND window, UINT_PTR id, UINT periodMs) override;
  void Stop(HWND window, UINT_PTR id) override;
  void Advance(UINT ms);

 private:
  struct Timer {
    HWND window;
    UINT period;
    UINT due;
  };
  UINT now_ = 0;
  std::map<UINT_PTR, Timer> timers_;
};
