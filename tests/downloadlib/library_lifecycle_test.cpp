/*
 * Tests the library's start and stop: every call fails before a start, a second start is refused,
 * a stop clears the instance and allows a restart, a stop still ends when the worker is stuck
 * inside a callback, and timers on the worker thread keep firing while its message queue is
 * flooded. OnWorker puts a function onto the worker thread through a timer, and signals before
 * running it so the test can wait until it has begun. Flood keeps the worker's queue full while
 * SecondTicks records the firings of a one-second timer.
 */
#include <gtest/gtest.h>

#include <functional>

#include "netcore/cp_timer.h"
#include "tests/downloadlib/library_fixture.h"

namespace {

TEST(LibraryNotStarted, EveryCallFails) {
  JobHandle h = 0;
  JobProgress p{};
  JobSizeInfo s{};
  JobResult r{};
  FileDoneEntry f{};
  JobStatus st{};
  int len = 0;
  int64_t rem = 0;
  // No job was ever created for handle 1, yet DL_FAIL is expected from each of the fifteen calls;
  // the index printed on a failure names the lambda that broke.
  const std::vector<std::function<int()>> calls = {
      [&] { return SetClientName("x"); },
      [&] { return CreateJob(&h, "x"); },
      [&] { return AddJobFile(1, "http://a/b", "C:\\x\\"); },
      [&] { return SetJobEngineFlag(1); },
      [&] { return StartJob(1, 1); },
      [&] { return StopJob(1, 1); },
      [&] { return RemoveJob(1); },
      [&] { return GetJobProgress(1, &p); },
      [&] { return GetJobSizeInfo(1, &s); },
      [&] { return GetJobResult(1, &r); },
      [&] { return PopCompletedFile(1, &f); },
      [&] { return GetJobStatusLength(1, &len); },
      [&] { return PopJobStatus(1, &st); },
      [&] { return GetJobRemainingBytes(1, &rem); },
      [&] { return AnswerResume(1, 1); },
  };
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(DL_FAIL, calls[i]()) << "call " << i;
  StopDownloadLib();  // harmless when nothing runs
}

// The refused second start must leave the first instance in place, compared by pointer. After a
// stop the instance is null, and a new start succeeds and accepts a job.
TEST(LibraryLifecycle, SecondStartIsRefusedAndRestartWorksAfterStop) {
  TestDownloaderScope downloaders(false);
  EventWindow window;
  ASSERT_EQ(DL_OK, StartDownloadLib(window.Handle()));
  CDownloadLibThread* first = CDownloadLibThread::Instance();
  EXPECT_EQ(DL_ERR_ALREADY_STARTED, StartDownloadLib(window.Handle()));
  EXPECT_EQ(first, CDownloadLibThread::Instance());
  StopDownloadLib();
  EXPECT_EQ(nullptr, CDownloadLibThread::Instance());
  ASSERT_EQ(DL_OK, StartDownloadLib(window.Handle()));
  JobHandle h = 0;
  EXPECT_EQ(DL_OK, CreateJob(&h, "again"));
  StopDownloadLib();
}

// Runs fn on the worker thread from a one-shot timer callback, then waits for it.
class OnWorker {
 public:
  // The event is manual-reset and starts unsignalled, so once Run sets it every later Wait returns
  // true; the timer is created and started under the job manager's lock.
  explicit OnWorker(std::function<void()> fn) : fn_(std::move(fn)), done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    cpCLockGuard guard(CDownloadLibThread::Instance()->JobManager()->Lock());
    timer_.CreateInstance(TID_TIMER);
    // Run receives this object as its argument, so the OnWorker must outlive the firing 100 ms
    // later; each test keeps it on the stack until after Wait and the stop.
    timer_.As<cpCTimer>()->Start(100, Run, this, TIMER_ID_ANY, vmSmartPtr());
  }
  ~OnWorker() { CloseHandle(done_); }
  bool Wait(DWORD ms) { return WaitForSingleObject(done_, ms) == WAIT_OBJECT_0; }

 private:
  static void Run(void* self) {
    auto* w = static_cast<OnWorker*>(self);
    // Stopping the timer on its first firing makes it one-shot; without this, fn would run again
    // every 100 ms.
    w->timer_.As<cpCTimer>()->Stop();
    SetEvent(w->done_);  // before fn: fn may never return
    w->fn_();
  }
  std::function<void()> fn_;
  HANDLE done_;
  vmSmartPtr timer_;
};

// The worker is parked in a 20-second wait on the lock-holding callback. The stop must return
// after about three seconds, between 2900 and 10000 ms, with the instance cleared, and a later
// start must work.
TEST(LibraryLifecycle, StopTerminatesWorkerStuckInACallbackAndRestartStillWorks) {
  TestDownloaderScope downloaders(false);
  EventWindow window;
  ASSERT_EQ(DL_OK, StartDownloadLib(window.Handle()));
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OnWorker stuck([never] { WaitForSingleObject(never, 20000); });  // holds the library lock
  ASSERT_TRUE(stuck.Wait(5000));
  ULONGLONG before = GetTickCount64();
  StopDownloadLib();
  ULONGLONG took = GetTickCount64() - before;
  EXPECT_GE(took, 2900u);
  EXPECT_LT(took, 10000u);
  EXPECT_EQ(nullptr, CDownloadLibThread::Instance());
  // The event is closed only after the stop, because the stuck lambda waits on it until then.
  CloseHandle(never);

  ASSERT_EQ(DL_OK, StartDownloadLib(window.Handle()));
  JobHandle h = 0;
  EXPECT_EQ(DL_OK, CreateJob(&h, "after a stuck worker"));
  StopDownloadLib();
}

// A window on the worker thread that keeps its own queue full: every message it
// handles posts another one, until the deadline.
class Flood {
 public:
  static constexpr UINT kMsg = WM_APP + 1;
  // Posting 64 messages up front keeps the queue from running dry between handling one message and
  // posting the next.
  static constexpr int kDepth = 64;

  // Must run on the worker thread, because a window's messages go to the queue of the thread that
  // created it.
  void Begin(DWORD forMs) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QztFloodWindow";
    RegisterClassA(&wc);
    deadline_ = GetTickCount64() + forMs;
    hwnd_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // The pointer is stored before the first post so that Proc finds it; messages arriving without
    // it go to DefWindowProcA.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    for (int i = 0; i < kDepth; ++i) PostMessageA(hwnd_, kMsg, 0, 0);
  }
  long long handled = 0;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Flood*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg != kMsg || !self) return DefWindowProcA(hwnd, msg, wp, lp);
    ++self->handled;
    // Each handled message posts one more until the deadline, which keeps the queue about kDepth
    // deep; after that the queue drains and the window falls silent.
    if (GetTickCount64() < self->deadline_) PostMessageA(hwnd, kMsg, 0, 0);
    return 0;
  }
  HWND hwnd_ = nullptr;
  ULONGLONG deadline_ = 0;
};

struct SecondTicks {
  std::vector<ULONGLONG> at;
  // Runs on the worker thread; the test reads the vector only after stopping the timer under the
  // lock.
  static void Record(void* self) { static_cast<SecondTicks*>(self)->at.push_back(GetTickCount64()); }
};

// During the 4.5-second flood, a one-second timer is due at 1000, 2000, 3000 and 4000 ms after the
// flood began.
TEST(LibraryLifecycle, ComponentTimersKeepTimeWhileTheWorkerQueueIsFlooded) {
  TestDownloaderScope downloaders(false);
  EventWindow window;
  ASSERT_EQ(DL_OK, StartDownloadLib(window.Handle()));
  constexpr DWORD kFloodMs = 4500;
  Flood flood;
  SecondTicks ticks;
  vmSmartPtr second;
  ULONGLONG floodStart = 0;
  OnWorker begin([&] {
    flood.Begin(kFloodMs);
    floodStart = GetTickCount64();
    second.CreateInstance(TID_TIMER);
    second.As<cpCTimer>()->Start(1000, SecondTicks::Record, &ticks, TIMER_ID_ANY, vmSmartPtr());
  });
  ASSERT_TRUE(begin.Wait(5000));
  // Sleeping 300 ms past the deadline means the flood has stopped posting before the results are
  // read.
  Sleep(kFloodMs + 300);
  {
    // Stopping the timer under the lock keeps Record from appending while the ticks are read.
    cpCLockGuard guard(CDownloadLibThread::Instance()->JobManager()->Lock());
    second.As<cpCTimer>()->Stop();
    second.Reset();
    ASSERT_GT(flood.handled, 10000) << "the queue was not flooded";
    std::vector<ULONGLONG> during;
    for (ULONGLONG t : ticks.at)
      if (t < floodStart + kFloodMs) during.push_back(t);
    // Starved by the flood the timer would not fire at all; a busy machine may delay a
    // firing, so only the count is asserted, and that none came early.
    EXPECT_GE(during.size(), 3u);
    // Firing i may not come before floodStart + 1000 * (i + 1), with 10 ms of slack for tick
    // granularity. For example, the third firing (i = 2) passes at floodStart + 2995 and fails at
    // floodStart + 2985.
    for (size_t i = 0; i < during.size(); ++i)
      EXPECT_GE(during[i] + 10, floodStart + 1000 * (i + 1)) << "firing " << i;
  }
  StopDownloadLib();
}

}  // namespace
