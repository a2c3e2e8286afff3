#include "tests/controls/fake_tip_timers.h"

namespace {

// No test needs more; a handler that keeps re-arming at period 0 cannot loop forever.
constexpr int kMaxFiringsPerAdvance = 1000;

}  // namespace

void FakeTipTimers::Start(HWND window, UINT_PTR id, UINT periodMs) { timers_[id] = {window, periodMs, now_ + periodMs}; }

void FakeTipTimers::Stop(HWND, UINT_PTR id) { timers_.erase(id); }

void FakeTipTimers::Advance(UINT ms) {
  UINT end = now_ + ms;
  for (int firing = 0; firing < kMaxFiringsPerAdvance; ++firing) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) break;
    now_ = next->second.due;
    next->second.due += next->second.period;
    // The handler may stop or restart timers, so nothing of the map is kept across the call.
    SendMessageA(next->second.window, WM_TIMER, next->first, 0);
  }
  now_ = end;
}
