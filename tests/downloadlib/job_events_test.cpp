/*
 * Tests the notifications a started three-file job posts to the test window, and the queues those
 * notifications fill. It also covers manager-level engine, data and check events. Notifications
 * are made on the CJob under the library lock, as WithJob does, and reach the window
 * asynchronously, so each test pumps until the expected count arrives. The queue-reading calls
 * return DL_OK but leave the caller's struct unchanged once a record has been taken or nothing is
 * queued.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <cstring>

#include "tests/downloadlib/library_fixture.h"

namespace {

class JobEvents : public LibraryTest {
 protected:
  // A started job with three files; the notifications below act on it under the lock.
  void SetUp() override {
    LibraryTest::SetUp();
    folder_ = TempFolder("events");
    job_ = NewJob({"http://cdn/a.bin", "http://cdn/b.bin", "http://cdn/c.bin"}, "events");
    ASSERT_EQ(DL_OK, StartJob(job_, 1));
  }
  // Holds the library lock while fn runs on the fixture's job.
  void WithJob(const std::function<void(CJob&)>& fn) {
    cpCLockGuard guard(LibLock());
    fn(*Job(job_));
  }
  // True once at least count events with this code arrived within the limit.
  bool WaitFor(WPARAM code, int count) {
    return window_.PumpUntil([&] { return window_.Count(code) >= count; }, 15000);
  }
  // Keeps the job's other progress fields and sets three files, 3000 total bytes and the given
  // bytes done.
  void SetBytesDone(int64_t done) {
    WithJob([&](CJob& j) {
      JobProgress p = j.Progress();
      p.fileCount = 3;
      p.totalBytes = 3000;
      p.bytesDone = done;
      j.UpdateProgress(p);
    });
  }

  std::string folder_;
  JobHandle job_ = 0;
};

TEST_F(JobEvents, SizeRecordIsTakenOnceAndOnlyBeforeBytesArrive) {
  // The job handle is the event parameter, and the size record can be read only once: a second
  // read leaves its struct at -1.
  WithJob([](CJob& j) { j.NotifySize(3, 3000); });
  ASSERT_TRUE(WaitFor(EV_JOB_SIZE, 1));
  EXPECT_EQ(static_cast<LPARAM>(job_), window_.Events().back().param);
  JobSizeInfo info{-1, -1};
  EXPECT_EQ(DL_OK, GetJobSizeInfo(job_, &info));
  EXPECT_EQ(3, info.fileCount);
  EXPECT_EQ(3000, info.totalBytes);
  JobSizeInfo untouched{-1, -1};
  EXPECT_EQ(DL_OK, GetJobSizeInfo(job_, &untouched));
  EXPECT_EQ(-1, untouched.fileCount);

  // Once bytes have arrived, a new size report posts no second size event.
  SetBytesDone(10);
  WithJob([](CJob& j) { j.NotifySize(3, 4000); });
  window_.PumpFor(200);
  EXPECT_EQ(1, window_.Count(EV_JOB_SIZE));
}

TEST_F(JobEvents, EachFileCompletesOnceWithRunningSequenceNumbers) {
  SetBytesDone(1);
  WithJob([&](CJob& j) {
    // The file is matched without regard to case, and the path given here is the one reported. The
    // repeat for b.bin and the unknown missing.bin post nothing.
    j.NotifyFileDone((folder_ + "B.BIN").c_str(), "", "http://cdn/b.bin");
    j.NotifyFileDone((folder_ + "b.bin").c_str(), "", "http://cdn/b.bin");  // again: ignored
    j.NotifyFileDone((folder_ + "missing.bin").c_str(), "", "http://cdn/missing.bin");
    // When an alternate path is given, the completed entry uses it instead of the first path.
    j.NotifyFileDone((folder_ + "a.bin").c_str(), "D:\\alt\\a.bin", "http://cdn/a.bin");
  });
  ASSERT_TRUE(WaitFor(EV_FILE_DONE, 2));
  // The extra pumping leaves room for an unexpected third completion to arrive.
  window_.PumpFor(100);
  EXPECT_EQ(2, window_.Count(EV_FILE_DONE));

  FileDoneEntry e{};
  ASSERT_EQ(DL_OK, PopCompletedFile(job_, &e));
  EXPECT_EQ(3, e.fileCount);
  EXPECT_EQ(1, e.sequence);
  // An entry's text is "URL,path", and sequence numbers count completions from 1.
  EXPECT_EQ("http://cdn/b.bin," + folder_ + "B.BIN", std::string(e.text));
  ASSERT_EQ(DL_OK, PopCompletedFile(job_, &e));
  EXPECT_EQ(2, e.sequence);
  EXPECT_STREQ("http://cdn/a.bin,D:\\alt\\a.bin", e.text);
  FileDoneEntry untouched{};
  untouched.sequence = 77;
  // With the queue empty, the entry is left untouched.
  ASSERT_EQ(DL_OK, PopCompletedFile(job_, &untouched));
  EXPECT_EQ(77, untouched.sequence);
}

TEST_F(JobEvents, StatusQueueHandsOutCodesAndTexts) {
  WithJob([](CJob& j) {
    j.NotifyStatus(JOB_STATUS_FAILED, "연결 실패");
    j.NotifyStatus(JOB_STATUS_DISK_SHORT, "");
  });
  ASSERT_TRUE(WaitFor(EV_JOB_STATUS, 2));
  int length = -1;
  ASSERT_EQ(DL_OK, GetJobStatusLength(job_, &length));
  // The length counts the text's bytes plus one for its terminator; an entry without text reports
  // zero.
  EXPECT_EQ(static_cast<int>(std::strlen("연결 실패")) + 1, length);
  std::vector<char> text(length, 'x');
  JobStatus s{0, text.data()};
  ASSERT_EQ(DL_OK, PopJobStatus(job_, &s));
  EXPECT_EQ(JOB_STATUS_FAILED, s.code);
  EXPECT_STREQ("연결 실패", text.data());

  ASSERT_EQ(DL_OK, GetJobStatusLength(job_, &length));
  EXPECT_EQ(0, length) << "an entry without text";
  JobStatus noBuffer{0, nullptr};
  // A null text buffer still pops the entry and returns its code.
  ASSERT_EQ(DL_OK, PopJobStatus(job_, &noBuffer));
  EXPECT_EQ(JOB_STATUS_DISK_SHORT, noBuffer.code);

  JobStatus empty{0, nullptr};
  ASSERT_EQ(DL_OK, PopJobStatus(job_, &empty));
  // An empty queue reports code DL_OK, which the network test below uses to stop reading.
  EXPECT_EQ(DL_OK, empty.code);
}

TEST_F(JobEvents, FinishPostsLastProgressThenDoneAndStopsTicking) {
  SetBytesDone(3000);
  // Finishing posts a final progress event just before the done event, marks the job completed and
  // lets the downloader release it.
  WithJob([](CJob& j) { TestDownloaderScope::Direct()->FinishJob(&j, 3); });
  ASSERT_TRUE(WaitFor(EV_JOB_DONE, 1));
  std::vector<WPARAM> codes = window_.Codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(EV_JOB_PROGRESS, codes[codes.size() - 2]);
  EXPECT_EQ(JOB_COMPLETED, Job(job_)->State());
  JobResult r{};
  ASSERT_EQ(DL_OK, GetJobResult(job_, &r));
  EXPECT_EQ(3, r.fileCount);
  EXPECT_EQ(3, r.filesCompleted);
  // The result, like the size record, can be read only once.
  JobResult untouched{-1, -1};
  ASSERT_EQ(DL_OK, GetJobResult(job_, &untouched));
  EXPECT_EQ(-1, untouched.fileCount);
  EXPECT_EQ(DL_FAIL, StopJob(job_, 1)) << "let go";

  window_.Clear();
  // Pumping this long gives a tick time to show; none comes, because no downloader holds the job.
  window_.PumpFor(1500);
  EXPECT_EQ(0, window_.Count(EV_JOB_PROGRESS)) << "no downloader holds it: no ticks";
}

TEST_F(JobEvents, TickPostsProgressOnlyOnceBytesArrived) {
  // A running job with no bytes yet posts no progress ticks.
  window_.PumpFor(1300);
  EXPECT_EQ(0, window_.Count(EV_JOB_PROGRESS));
  SetBytesDone(5);
  ASSERT_TRUE(WaitFor(EV_JOB_PROGRESS, 2));
  JobProgress p{};
  ASSERT_EQ(DL_OK, GetJobProgress(job_, &p));
  EXPECT_EQ(5, p.bytesDone);
}

// Atomic because the downloader's worker reads it while the test thread changes it.
std::atomic<bool> g_connected{true};  // read by the worker's network check
bool Probe() { return g_connected; }

TEST_F(JobEvents, NetworkLossReachesEveryJobOnceAndRecoveryTheFirst) {
  JobHandle second = NewJob({"http://cdn/d.bin"}, "second");
  ASSERT_EQ(DL_OK, StartJob(second, 1));
  g_connected = false;
  // The probe is installed only after the flag is cleared, so the first check already sees no
  // connection.
  CJobDownloader::SetNetworkProbe(Probe);
  ASSERT_TRUE(WaitFor(EV_JOB_STATUS, 2));
  window_.PumpFor(300);  // room for a wrong extra status to show
  auto statusOf = [&](JobHandle h) {
    std::vector<int> codes;
    JobStatus s{};
    // Pops at most ten statuses from a job, stopping at the DL_OK that marks an empty queue.
    for (int i = 0; i < 10; ++i) {
      s = {0, nullptr};
      PopJobStatus(h, &s);
      if (s.code == DL_OK) break;
      codes.push_back(s.code);
    }
    return codes;
  };
  EXPECT_EQ(std::vector<int>{JOB_STATUS_NETWORK_DOWN}, statusOf(job_));
  // The loss reaches each running job exactly once.
  EXPECT_EQ(std::vector<int>{JOB_STATUS_NETWORK_DOWN}, statusOf(second));

  g_connected = true;
  ASSERT_TRUE(WaitFor(EV_JOB_STATUS, 3));
  window_.PumpFor(300);
  EXPECT_EQ(std::vector<int>{JOB_STATUS_NETWORK_BACK}, statusOf(job_));
  // Recovery is reported only to the first job.
  EXPECT_EQ(std::vector<int>{}, statusOf(second));
}

// Each call posts at most one event, in call order. The path denial with code 7 posts nothing, and
// an aborted check posts a second EV_CHECK_FAILED.
TEST_F(JobEvents, EngineAndServiceEventsArePosted) {
  WithJob([](CJob& j) { j.NotifyResumeQuery(); });
  CJobManager* m = Manager();
  m->OnEngineFileBegin("http://upd/engine.7z", 10);
  m->OnEngineFileProgress(5);
  m->OnEngineReady();
  m->OnEngineFailed();
  m->OnPathDenied(PATH_DENIED_ENGINE);
  m->OnPathDenied(7);
  m->OnDataDone(nullptr, 0);
  m->OnDataFailed(3);
  m->OnCheckDone(100);
  m->OnCheckFailed("http://cdn/x");
  m->OnCheckAborted();
  ASSERT_TRUE(WaitFor(EV_CHECK_FAILED, 2));
  std::vector<WPARAM> expected = {EV_RESUME_QUERY,   EV_ENGINE_FILE_BEGIN,  EV_ENGINE_FILE_PROGRESS,
                                  EV_ENGINE_READY,   EV_ENGINE_FAILED,      EV_ENGINE_PATH_DENIED,
                                  EV_DATA_DONE,      EV_DATA_FAILED,        EV_CHECK_DONE,
                                  EV_CHECK_FAILED,   EV_CHECK_FAILED};
  std::vector<WPARAM> got;
  // Progress ticks are filtered out, because they can arrive between these events at any time.
  for (WPARAM c : window_.Codes())
    if (c != EV_JOB_PROGRESS) got.push_back(c);
  EXPECT_EQ(expected, got);
  // The resume query carries the job handle as its parameter.
  EXPECT_EQ(static_cast<LPARAM>(job_), window_.Events()[0].param);
}

}  // namespace
