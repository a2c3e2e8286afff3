/*
 * Implements the test event window. The constructor registers a private class, creates a
 * zero-sized window, and stores this in GWLP_USERDATA so the static WndProc can find the object
 * and append each WM_DOWNLOADLIB_EVENT's wParam and lParam to events_. Events arrive only while
 * the owning thread dispatches messages, which PumpUntil does in short waits until its condition
 * holds or the deadline passes.
 */
#include "tests/support/event_window.h"

#include <algorithm>

#include "downloadlib/download_lib.h"

namespace {
const char kClassName[] = "QztTestEventWindow";
}

EventWindow::EventWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClassName;
  // When a second EventWindow is built, registration fails because the class already exists, and
  // creation still uses the existing class.
  RegisterClassA(&wc);
  hwnd_ = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  // Messages handled during CreateWindowExA arrive before this pointer is stored, which is why
  // WndProc checks it for null.
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

EventWindow::~EventWindow() { DestroyWindow(hwnd_); }

LRESULT CALLBACK EventWindow::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DOWNLOADLIB_EVENT) {
    auto* self = reinterpret_cast<EventWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self) self->events_.push_back({wp, lp});
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int EventWindow::Count(WPARAM code) const {
  return static_cast<int>(
      std::count_if(events_.begin(), events_.end(), [&](const LibEvent& e) { return e.code == code; }));
}

std::vector<WPARAM> EventWindow::Codes() const {
  std::vector<WPARAM> codes;
  for (const LibEvent& e : events_) codes.push_back(e.code);
  return codes;
}

bool EventWindow::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  // GetTickCount64 avoids the 32-bit tick counter wrapping between deadline and now.
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    ULONGLONG now = GetTickCount64();
    // At the deadline done() is checked once more, so a condition met by the last pumped batch
    // still counts as success.
    if (now >= deadline) return done();
    // Waiting at most 20 ms means done() is re-checked regularly even when no message arrives;
    // QS_ALLINPUT wakes the wait on any queued input.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20)),
                              QS_ALLINPUT);
    MSG msg;
    // Drains every message for this thread, so other windows on the thread are serviced too.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return true;
}

void EventWindow::PumpFor(DWORD ms) {
  // The condition is never true, so this always pumps for the full ms.
  PumpUntil([] { return false; }, ms);
}
