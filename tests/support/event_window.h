// A hidden window on the test's own thread that records every WM_DOWNLOADLIB_EVENT,
// and a bounded message pump to wait for them.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

struct LibEvent {
  WPARAM code;
  LPARAM param;
};

class EventWindow {
 public:
  EventWindow();
  ~EventWindow();

  HWND Handle() const { return hwnd_; }
  const std::vector<LibEvent>& Events() const { return events_; }
  void Clear() { events_.clear(); }
  int Count(WPARAM code) const;
  std::vector<WPARAM> Codes() const;

  // Pumps this thread's messages until done() holds or timeoutMs pass; answers done().
  bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
  // Pumps for a fixed time (to show that nothing more arrives).
  void PumpFor(DWORD ms);

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  std::vector<LibEvent> events_;
};
