// Where the skinned tooltip's two timers run: the tip window's own Win32 timers, unless
// a test puts in timers driven by a clock it moves by hand.
#pragma once
#include <windows.h>

class ITipTimers {
 public:
  virtual ~ITipTimers() = default;
  // From now on, until Stop, WM_TIMER with this id reaches the window every periodMs.
  virtual void Start(HWND window, UINT_PTR id, UINT periodMs) = 0;
  virtual void Stop(HWND window, UINT_PTR id) = 0;
};

// The window's Win32 timers.
ITipTimers& SystemTipTimers();
