/*
 * Checks that CEngineStart runs its executor on a thread of its own and frees both objects it was
 * handed once that run ends, whether the caller still holds the start or has detached it.
 * HeldStart's manual-reset event keeps the executor waiting inside GetExecutablePath, so each test
 * decides when the run may end. The two destructor flags show which objects have already been
 * freed. The flags are written with InterlockedExchange on the start's thread and polled from the
 * test thread.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "tests/support/update_support.h"
#include "transfer/engine_start.h"

namespace {

// An executor that holds its thread until the test lets it go, and a row that notes
// its end, so that a test sees which thread ended what.
struct HeldStart {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  volatile LONG executorGone = 0;
  volatile LONG rowGone = 0;
  ~HeldStart() { CloseHandle(release); }
};

class HeldExecutor : public CBinaryExec {
 public:
  explicit HeldExecutor(HeldStart* held) : held_(held) {}
  ~HeldExecutor() override { InterlockedExchange(&held_->executorGone, 1); }
  bool GetExecutablePath(const CGetPath*, std::string*) const override {
    // Waits for the test to set the event, for at most 10 seconds, and then reports no path, so
    // the run ends without a launch.
    WaitForSingleObject(held_->release, 10000);
    return false;
  }

 private:
  HeldStart* held_;
};

class NotedRow : public CGetTestPath {
 public:
  explicit NotedRow(HeldStart* held) : CGetTestPath("C:\\"), held_(held) {}
  ~NotedRow() override { InterlockedExchange(&held_->rowGone, 1); }

 private:
  HeldStart* held_;
};

bool WaitFor(const volatile LONG& flag) {
  // Polls every 10 ms, 3000 times at most, which is about 30 seconds.
  for (int i = 0; i < 3000 && flag == 0; ++i) Sleep(10);
  return flag != 0;
}

CEngineStart* Begin(HeldStart* held) {
  return CEngineStart::Begin(std::unique_ptr<CBinaryExec>(new HeldExecutor(held)),
                             std::unique_ptr<CGetPath>(new NotedRow(held)));
}

TEST(EngineStart, FinishesOnItsThreadAndFreesWhatItRan) {
  HeldStart held;
  CEngineStart* start = Begin(&held);
  EXPECT_FALSE(start->Finished()) << "the executor is still held";
  SetEvent(held.release);
  for (int i = 0; i < 3000 && !start->Finished(); ++i) Sleep(10);
  EXPECT_TRUE(start->Finished());
  EXPECT_FALSE(start->Launched()) << "no program, no start";
  EXPECT_EQ(1, held.executorGone);
  EXPECT_EQ(1, held.rowGone);
  start->Detach();
}

TEST(EngineStart, AStartLeftBehindEndsOnItsOwn) {
  HeldStart held;
  // The start is detached before the run can end, so nothing but the start's own thread is left to
  // free the executor and the row.
  Begin(&held)->Detach();
  // Nothing is freed while the executor is still held.
  EXPECT_EQ(0, held.executorGone);
  SetEvent(held.release);
  EXPECT_TRUE(WaitFor(held.executorGone));
  EXPECT_TRUE(WaitFor(held.rowGone));
}

}  // namespace
