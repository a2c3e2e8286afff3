// The engine downloader through the library's call interface, against a scripted engine
// on 127.0.0.1 that speaks the engine protocol byte for byte, a scripted update server
// whose manifest finds the engine current (the engine stand-in is started and ends at
// once), and a scripted CDN and agent server for the jobs that move to the direct path.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "downloadlib/download_lib.h"
#include "downloadlib/download_lib_thread.h"
#include "downloadlib/engine_downloader.h"
#include "downloadlib/job_manager.h"
#include "downloadlib/platform_downloader.h"
#include "transfer/service_log.h"
#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"
#include "netcore/framing.h"
#include "tests/downloadlib/cdn_answers.h"
#include "tests/support/event_window.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scripted_server.h"
#include "tests/support/update_support.h"
#include "tests/support/wire_frames.h"
#include "tests/transfer/test_files.h"

namespace {

// Frame category of the engine's messages. Every helper below uses it except the file list, which
// goes out on 0x0102.
constexpr uint16_t kEngine = 0x0100;
// Upper bound in milliseconds for every wait on the window, the scripted servers and the start
// thread's release.
constexpr unsigned kWaitMs = 20000;

// Points at the fixture's settings. SetUp sets it before the factory is installed, and
// CreateEngine reads it each time it makes an engine downloader.
EngineDownloaderSettings* g_settings = nullptr;
uint16_t g_agentPort = 0;
// The engine downloader of the running library, while no fall-back deleted it.
CEngineDownloader* g_engine = nullptr;

// Same direct downloader as in the direct tests, reporting to the scripted agent.
CJobDownloader* CreateDirect(CJobManager* owner) {
  return new CPlatFormDownloader(owner, new CPlatFormReporter("127.0.0.1", g_agentPort));
}
// Records each engine downloader it makes in g_engine, so that LaunchCounting can read its state
// and launch count under the job manager's lock.
CJobDownloader* CreateEngine(CJobManager* owner) { return g_engine = new CEngineDownloader(owner, *g_settings); }
const CJobManager::DownloaderFactory kFactory = {CreateDirect, CreateEngine};

// ---- what the library sends ----

std::string ClientName(const std::string& name) { return PaddedFrame(kEngine, 12, Field(name, 260)); }

// The local name is whatever follows the last '/' of the whole string. For the mirror list
// "…/game/a2.bin|…/mirror/a2.bin" it comes from the last mirror, "a2.bin". With no '/' at all,
// npos + 1 wraps to 0 and the whole string is used.
std::string LocalName(const std::string& url) { return url.substr(url.rfind('/') + 1); }

// Mode, handle (when the job carries the engine flag) and file list of one job.
std::string JobMessages(JobHandle job, uint32_t mode, bool withHandle, const std::string& name,
                        const std::string& folder, const std::vector<std::string>& urls) {
  // Mode frame: the mode word followed by 13 zero bytes. The handle frame follows only for jobs
  // with the engine flag. The file list comes last: job, file count, 32-byte name and a NUL, then
  // for each URL a fixed prefix, the folder and the local name in 260-byte fields, and the URL
  // with its NUL.
  std::string out = PaddedFrame(kEngine, 0, Le32(mode) + std::string(13, '\0'));
  if (withHandle) out += PaddedFrame(kEngine, 17, Le32(job));
  std::string list = Le32(job) + Le32(static_cast<uint32_t>(urls.size())) + Field(name, 32) + '\0';
  for (const std::string& url : urls)
    list += std::string("\x01\x00", 2) + Le64(-1) + Field(folder, 260) + Field(LocalName(url), 260) + url + '\0';
  return out + PaddedFrame(0x0102, 14, list);
}

// The library's handle comes first, then the engine's job id. A job the engine never accepted goes
// out with id 0.
std::string Cancel(JobHandle job, uint32_t engineJob) { return PaddedFrame(kEngine, 3, Le32(job) + Le32(engineJob)); }

// ---- what the engine sends ----

std::string Accepted(JobHandle job, uint32_t engineJob, uint32_t files, int64_t total) {
  // The engine accepting a job: library handle, engine job id, file count and total bytes. The
  // test reads these back through GetJobSizeInfo and GetJobProgress.
  return PaddedFrame(kEngine, 4, Le32(job) + Le32(engineJob) + Le32(files) + Le64(total));
}

// One per-file entry of a progress message: the file's size, bytes done and speed.
struct FileSample {
  int64_t size;
  int64_t done;
  uint32_t speed;
};

// Progress for one engine job: file count, current file index, job total and bytes done, speed and
// a sample time. Then come the per-file entries, each a 33-byte name field, the three numbers and
// zero padding.
std::string Progress(uint32_t engineJob, uint32_t files, uint32_t index, int64_t total, int64_t done, uint32_t speed,
                     int64_t time, const std::vector<FileSample>& entries = {}) {
  std::string words = Le32(0) + Le32(engineJob) + Le32(0) + Le32(files) + Le32(index) + Le64(total) + Le64(done) +
                      Le32(speed) + Le32(0) + Le64(time) + Le32(0) + Le32(0) + Le32(static_cast<uint32_t>(entries.size()));
  for (const FileSample& e : entries)
    words += Field("file", 33) + Le64(e.size) + Le64(e.done) + Le32(e.speed) + std::string(11, '\0') + '\0' + '\0';
  return PaddedFrame(kEngine, 5, words);
}

// A file done on the engine: engine job id, an empty 32-byte field, the local path in 260 bytes,
// then the URL text with its NUL.
std::string FileCompleted(uint32_t engineJob, const std::string& path, const std::string& urls) {
  return PaddedFrame(kEngine, 7, Le32(0) + Le32(engineJob) + Field("", 32) + '\0' + Field(path, 260) + urls + '\0');
}

// Finish of an engine job with its completed and failed file counts. Finished(9, 0, 1), for
// example, has no completed file and one failed file.
std::string Finished(uint32_t engineJob, uint32_t files, uint32_t failed) {
  return PaddedFrame(kEngine, 6, Le32(0) + Le32(engineJob) + Le32(0) + Le32(files) + Le32(failed));
}

// Notice for an engine job with a flag byte. The tests expect only flag 1 to become a disk-short
// status.
std::string Notice(uint32_t engineJob, uint8_t flag) {
  return PaddedFrame(kEngine, 8, Le32(0) + Le32(engineJob) + static_cast<char>(flag) + std::string("disk\0", 5) +
                                     std::string(16, '\0'));
}

// Error for a job addressed by its library handle, with NUL-terminated text.
std::string JobError(JobHandle job, const std::string& text) {
  return PaddedFrame(kEngine, 11, Le32(job) + Le32(0) + text + '\0' + std::string(16, '\0'));
}

// A frame that names no job, only a command. The tests expect commands 9 and 10 to become
// network-down and network-back statuses.
std::string NetworkSignal(uint16_t command) { return PaddedFrame(kEngine, command, std::string(16, '\0')); }

// The engine asking whether a job should resume, addressed by library handle.
std::string ResumeQuery(JobHandle job) { return PaddedFrame(kEngine, 16, Le32(job)); }

// The library's answer: engine job id first, then the library handle, the answer byte and a
// trailing 1.
std::string ResumeAnswer(uint32_t engineJob, JobHandle job, uint8_t answer) {
  return PaddedFrame(kEngine, 18, Le32(engineJob) + Le32(job) + static_cast<char>(answer) + '\x01');
}

// Moves the network core's clock one second at a time, each step seen by one scan of
// the worker's timers (a probe timer of the test fires once per step).
class SteppedClock {
 public:
  // The fake clock and the 1000 ms probe timer are set up under the job manager's lock, so the
  // worker never sees one without the other. The library must already be running, because Lock()
  // goes through its thread instance.
  SteppedClock() {
    cpCLockGuard guard(Lock());
    cpWallTime now = cpReadWallClock();
    clock_.reset(new FakeClockScope(now.seconds, now.millis));
    probe_.CreateInstance(TID_TIMER);
    probe_.As<cpCTimer>()->Start(1000, OnProbe, this, TIMER_ID_ANY, vmSmartPtr());
  }
  // The probe timer is stopped under the lock before the fake clock is removed.
  ~SteppedClock() {
    cpCLockGuard guard(Lock());
    probe_.As<cpCTimer>()->Stop();
    probe_.Reset();
    clock_.reset();
  }

  // Advances by seconds, one scan each; false when a scan did not come.
  bool Advance(int seconds, EventWindow& window) {
    // Each step moves the clock by 1000 ms under the lock, then pumps until the probe has fired
    // once more than it had before. That firing shows a scan of the worker's timers saw the new
    // time. The method returns false if no firing comes within 10 s.
    for (int i = 0; i < seconds; ++i) {
      {
        cpCLockGuard guard(Lock());
        clock_->AdvanceMs(1000);
      }
      int wanted = ++steps_;
      if (!window.PumpUntil([&] { return fired_ >= wanted; }, 10000)) return false;
    }
    return true;
  }

 private:
  static cpCMutex* Lock() { return CDownloadLibThread::Instance()->JobManager()->Lock(); }
  // Runs on the thread that fires the timers, not the test thread, which is why fired_ is atomic.
  // steps_ is only touched by the test thread.
  static void OnProbe(void* self) { ++static_cast<SteppedClock*>(self)->fired_; }

  std::unique_ptr<FakeClockScope> clock_;
  vmSmartPtr probe_;
  std::atomic<int> fired_{0};
  int steps_ = 0;
};

class EngineDownloaderTest : public ::testing::Test {
 protected:
  // The network probe is replaced by one that always answers true. The settings and agent port
  // reach the globals before the factory that reads them is installed.
  void SetUp() override {
    settings_.update = LoopbackSettings(update_.Port(), engineFolder_.Path());
    settings_.engineHost = "127.0.0.1";
    settings_.enginePort = engine_.Port();
    g_settings = &settings_;
    g_agentPort = agent_.Port();
    CJobDownloader::SetNetworkProbe([] { return true; });
    CJobManager::SetDownloaderFactory(&kFactory);
  }
  // Stops the library before clearing the factory and the probe it may still use.
  void TearDown() override {
    StopDownloadLib();
    CJobManager::SetDownloaderFactory(nullptr);
    CJobDownloader::SetNetworkProbe(nullptr);
  }

  // The engine is installed and current: each launch reads one manifest that needs
  // nothing, starts the stand-in and connects. The first manifest waits for gate.
  void ServeCurrentEngine(int launches, std::shared_ptr<PeerGate> gate = nullptr) {
    // For each launch the update server reads one request, sends a manifest that needs nothing,
    // and closes. Only the first launch can be held by the gate. With launches = 2, a second
    // launch after the engine closes also finds its manifest.
    ASSERT_TRUE(InstallEngine(kNewEngine, engineFolder_.Path()));
    std::string manifest = HttpOk(EngineManifest(kNewEngine, LoopbackUrl(update_.Port(), "/engine.zip"), ""));
    for (int i = 0; i < launches; ++i) {
      std::vector<Peer::Step> script{Peer::ReadRequest()};
      if (i == 0 && gate) script.push_back(Peer::Wait(gate));
      script.push_back(Peer::Send(manifest));
      script.push_back(Peer::Close());
      update_.AddConnection(script);
    }
  }
  void StartLibrary() { ASSERT_EQ(DL_OK, StartDownloadLib(window_.Handle())); }

  // EXPECT is used instead of ASSERT because this helper returns a value. Every file goes into the
  // test folder.
  JobHandle NewJob(const char* name, const std::vector<std::string>& urls, bool engineFlag = true) {
    JobHandle job = 0;
    EXPECT_EQ(DL_OK, CreateJob(&job, name));
    if (engineFlag) {
      EXPECT_EQ(DL_OK, SetJobEngineFlag(job));
    }
    for (const std::string& url : urls) EXPECT_EQ(DL_OK, AddJobFile(job, url.c_str(), folder_.Path().c_str()));
    return job;
  }
  std::string Cdn(const std::string& path) const { return LoopbackUrl(cdn_.Port(), path); }

  // Waits until the given engine connection has received at least bytes.
  bool WaitReceived(int connection, size_t bytes) {
    return window_.PumpUntil([&] { return engine_.Received(connection).size() >= bytes; }, kWaitMs);
  }
  bool WaitForEvent(WPARAM code, JobHandle job) {
    return window_.PumpUntil([&] { return IndexOf(code, job) >= 0; }, kWaitMs);
  }
  // Index of the first event with this code and job param, or -1. Passing job 0 finds events whose
  // param is 0, such as the engine-wide events.
  int IndexOf(WPARAM code, JobHandle job) const {
    const std::vector<LibEvent>& events = window_.Events();
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].code == code && static_cast<JobHandle>(events[i].param) == job) return static_cast<int>(i);
    return -1;
  }
  // Closes of the engine connection are counted from the service log.
  int EngineCloses() const { return CountLogLines(kLogEngineClosed); }
  bool WaitForCloses(int count) {
    return window_.PumpUntil([&] { return EngineCloses() >= count; }, kWaitMs);
  }
  // Pops statuses until one comes back with the code DL_OK, taken as the end of the queue, or
  // until 20 have been read.
  std::vector<int> Statuses(JobHandle job) {
    std::vector<int> codes;
    for (int i = 0; i < 20; ++i) {
      JobStatus status{0, nullptr};
      PopJobStatus(job, &status);
      if (status.code == DL_OK) break;
      codes.push_back(status.code);
    }
    return codes;
  }
  // The CDN answers one size probe and one transfer of body, and the agent one report.
  void ServeDirect(const std::string& body) {
    // The size probe and the transfer are separate connections with the same headers.
    cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(body.size())), Peer::Stall()});
    cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(body.size()) + body), Peer::Stall()});
    agent_.AddConnection({Peer::ReadBytes(ReportSize(1)), Peer::Send(AgentReply()), Peer::Stall()});
  }
  // Same agent report size as in the direct tests: 320 bytes for one record.
  static size_t ReportSize(int records) { return (14 + 4 + 298 * records + 7) / 8 * 8; }

  ScriptedServer update_;
  ScriptedServer engine_;
  ScriptedServer cdn_;
  ScriptedServer agent_;
  TempFolder engineFolder_;
  TempFolder folder_;
  EngineDownloaderSettings settings_;
  EventWindow window_;
};

TEST_F(EngineDownloaderTest, HeldJobsAreSentOnConnectInOrderAndAJobTravelsTheEnginePath) {
  // The gate holds back the first manifest, so the engine is not connected yet when both jobs
  // start.
  auto gate = std::make_shared<PeerGate>();
  ServeCurrentEngine(1, gate);
  StartLibrary();
  // Set before the connection exists, the client name is held and becomes the first message sent.
  ASSERT_EQ(DL_OK, SetClientName("QuentheraLauncher"));
  const std::vector<std::string> urlsA = {Cdn("/game/a1.bin"), Cdn("/game/a2.bin|") + Cdn("/mirror/a2.bin")};
  const std::vector<std::string> urlsB = {Cdn("/game/b.bin")};
  JobHandle a = NewJob("job a", urlsA);
  JobHandle b = NewJob("job b", urlsB, false);
  // Expected bytes, in the order the jobs started: the client name, then job a with mode 2 and its
  // handle frame, then job b with mode 1 and no handle.
  const std::string sent = ClientName("QuentheraLauncher") + JobMessages(a, 2, true, "job a", folder_.Path(), urlsA) +
                           JobMessages(b, 1, false, "job b", folder_.Path(), urlsB);
  const std::string a1 = folder_.Path() + "a1.bin";
  // The engine reads everything sent. It accepts a as engine job 7 with 2 files and 3000 bytes,
  // reports a1 done and then a progress. It then reads the new empty client name, finishes job 7,
  // and reads b's cancel.
  engine_.AddConnection({Peer::ReadBytes(sent.size()),
                         Peer::Send(Accepted(a, 7, 2, 3000) + FileCompleted(7, a1, urlsA[0]) +
                                    Progress(7, 2, 1, 3000, 1200, 60, 1000, {{2000, 200, 40}})),
                         Peer::ReadBytes(ClientName("").size()), Peer::Send(Finished(7, 2, 0)),
                         Peer::ReadBytes(Cancel(b, 0).size()), Peer::Stall()});
  ASSERT_EQ(DL_OK, StartJob(a, 1));
  ASSERT_EQ(DL_OK, StartJob(b, 0));
  // No connection has been accepted, so the two starts are only queued.
  ASSERT_EQ(0, engine_.Accepted()) << "the jobs are held until the engine is connected";
  gate->Open();

  ASSERT_TRUE(WaitReceived(0, sent.size()));
  EXPECT_EQ(sent, engine_.Received(0));
  // A progress of 1200 of 3000 bytes gives percent 40. The remaining time is (3000 - 1200) / 60 =
  // 30 s for the job and (2000 - 200) / 40 = 45 s for the file. The file at index 1 is the
  // mirrored a2.bin.
  ASSERT_TRUE(window_.PumpUntil([&] {
    JobProgress p{};
    GetJobProgress(a, &p);
    return p.bytesDone == 1200;
  }, kWaitMs));
  EXPECT_GE(window_.Count(EV_ENGINE_READY), 1);
  JobSizeInfo size{};
  ASSERT_EQ(DL_OK, GetJobSizeInfo(a, &size));
  EXPECT_EQ(2, size.fileCount);
  EXPECT_EQ(3000, size.totalBytes);
  JobProgress p{};
  ASSERT_EQ(DL_OK, GetJobProgress(a, &p));
  EXPECT_EQ(3000, p.totalBytes);
  EXPECT_EQ(2, p.fileCount);
  EXPECT_EQ(1, p.fileIndex);
  EXPECT_EQ(40, p.percent);
  EXPECT_EQ(60, p.speed);
  EXPECT_EQ(1000, p.sampleClock);
  EXPECT_EQ(30, p.remainingSeconds);
  EXPECT_EQ(2000, p.fileSize);
  EXPECT_EQ(200, p.fileBytesDone);
  EXPECT_EQ(40, p.fileSpeed);
  EXPECT_EQ(45, p.fileRemainingSeconds);
  EXPECT_STREQ("a2.bin", p.fileName);
  FileDoneEntry done{};
  ASSERT_EQ(DL_OK, PopCompletedFile(a, &done));
  EXPECT_EQ(1, done.sequence);
  EXPECT_EQ(urlsA[0] + "," + a1, std::string(done.text));

  // Connected now: a new client name goes out at once, and the engine finishes job a.
  ASSERT_EQ(DL_OK, SetClientName(""));
  // Once the engine is connected, the new name is sent on its own right after the held messages.
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, a));
  EXPECT_EQ(sent + ClientName(""), engine_.Received(0));
  JobResult result{};
  ASSERT_EQ(DL_OK, GetJobResult(a, &result));
  EXPECT_EQ(2, result.fileCount);
  EXPECT_EQ(2, result.filesCompleted);
  // The size event precedes the file-done event, which precedes the job-done event.
  EXPECT_LT(IndexOf(EV_JOB_SIZE, a), IndexOf(EV_FILE_DONE, a));
  EXPECT_LT(IndexOf(EV_FILE_DONE, a), IndexOf(EV_JOB_DONE, a));
  EXPECT_EQ(-1, IndexOf(EV_JOB_DONE, b)) << "job b still runs on the engine";
  // b never got an Accepted, so its cancel carries engine id 0.
  EXPECT_EQ(DL_OK, StopJob(b, 0));
  ASSERT_TRUE(WaitReceived(0, sent.size() + ClientName("").size() + Cancel(b, 0).size()));
  EXPECT_EQ(sent + ClientName("") + Cancel(b, 0), engine_.Received(0)) << "b was never accepted: engine job id 0";
  EXPECT_EQ(0, EngineCloses());
}

TEST_F(EngineDownloaderTest, TwoJobsShareOneWatchdogThatAProgressOfEitherRestarts) {
  ServeCurrentEngine(2);
  StartLibrary();
  JobHandle a = NewJob("a", {Cdn("/a.bin")});
  JobHandle b = NewJob("b", {Cdn("/b.bin")});
  const std::string sent = ClientName("") + JobMessages(a, 2, true, "a", folder_.Path(), {Cdn("/a.bin")}) +
                           JobMessages(b, 2, true, "b", folder_.Path(), {Cdn("/b.bin")});
  // The later gate holds b's progress back until six clock seconds have passed.
  auto later = std::make_shared<PeerGate>();
  engine_.AddConnection({Peer::ReadBytes(sent.size()), Peer::Send(Accepted(a, 1, 1, 100) + Accepted(b, 2, 1, 100)),
                         Peer::Wait(later), Peer::Send(Progress(2, 1, 0, 100, 10, 5, 77)), Peer::Stall()});
  // The clock is installed only after the connection exists, so every watchdog second passes under
  // its control.
  ASSERT_TRUE(WaitReceived(0, ClientName("").size()));
  SteppedClock clock;
  ASSERT_EQ(DL_OK, StartJob(a, 1));
  ASSERT_EQ(DL_OK, StartJob(b, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_SIZE, b));
  EXPECT_EQ(sent, engine_.Received(0));

  // b's progress comes at second 6. Nine more seconds without a close show that the progress
  // restarted the single watchdog, and the tenth second closes the connection, 10 s after that
  // progress.
  ASSERT_TRUE(clock.Advance(6, window_));
  later->Open();
  ASSERT_TRUE(window_.PumpUntil([&] {
    JobProgress p{};
    GetJobProgress(b, &p);
    return p.bytesDone == 10;
  }, kWaitMs));
  ASSERT_TRUE(clock.Advance(9, window_));
  EXPECT_EQ(0, EngineCloses()) << "job b's progress restarted the one watchdog of both jobs";
  ASSERT_TRUE(clock.Advance(1, window_));
  ASSERT_TRUE(WaitForCloses(1));
  EXPECT_EQ(1, EngineCloses());
  // A second manifest request shows the engine was launched again after the close.
  EXPECT_TRUE(window_.PumpUntil([&] { return update_.Accepted() == 2; }, kWaitMs)) << "the engine is launched again";
}

TEST_F(EngineDownloaderTest, TenSecondsOfSilenceCloseTheConnectionAndTheEngineIsLaunchedAgain) {
  ServeCurrentEngine(2);
  StartLibrary();
  JobHandle job = NewJob("quiet", {Cdn("/q.bin")});
  const std::string sent = ClientName("") + JobMessages(job, 2, true, "quiet", folder_.Path(), {Cdn("/q.bin")});
  auto accept = std::make_shared<PeerGate>();
  // Acceptance waits for the gate until the clock is installed, so the silence is counted from the
  // Accepted on the fake clock.
  engine_.AddConnection({Peer::ReadBytes(sent.size()), Peer::Wait(accept), Peer::Send(Accepted(job, 3, 1, 100)),
                         Peer::Stall()});
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitReceived(0, sent.size()));
  SteppedClock clock;
  accept->Open();
  ASSERT_TRUE(WaitForEvent(EV_JOB_SIZE, job));
  // After 9 seconds there is no close; the 10th second closes the connection.
  ASSERT_TRUE(clock.Advance(9, window_));
  EXPECT_EQ(0, EngineCloses());
  ASSERT_TRUE(clock.Advance(1, window_));
  ASSERT_TRUE(WaitForCloses(1));
  EXPECT_TRUE(window_.PumpUntil([&] { return update_.Accepted() == 2; }, kWaitMs));
  // The close does not finish the job.
  EXPECT_EQ(-1, IndexOf(EV_JOB_DONE, job));
}

TEST_F(EngineDownloaderTest, NoticesAndNetworkStatusesReachTheirJobs) {
  ServeCurrentEngine(1);
  StartLibrary();
  JobHandle a = NewJob("a", {Cdn("/a.bin")});
  JobHandle b = NewJob("b", {Cdn("/b.bin")});
  const std::string sent = ClientName("") + JobMessages(a, 2, true, "a", folder_.Path(), {Cdn("/a.bin")}) +
                           JobMessages(b, 2, true, "b", folder_.Path(), {Cdn("/b.bin")});
  // Notice(2, 1) is for b, and Notice(2, 0) carries flag 0. Notice(99, 1) names an engine job that
  // no job has. Signals 9 and 10 name no job. b's error and a's finish follow.
  engine_.AddConnection({Peer::ReadBytes(sent.size()),
                         Peer::Send(Accepted(a, 1, 1, 100) + Accepted(b, 2, 1, 100) + Notice(2, 1) + Notice(2, 0) +
                                    Notice(99, 1) + NetworkSignal(9) + NetworkSignal(10) +
                                    JobError(b, "folder refused") + Finished(1, 1, 0)),
                         Peer::Stall()});
  ASSERT_EQ(DL_OK, StartJob(a, 1));
  ASSERT_EQ(DL_OK, StartJob(b, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, a));
  EXPECT_EQ((std::vector<int>{JOB_STATUS_NETWORK_DOWN, JOB_STATUS_NETWORK_BACK}), Statuses(a))
      << "network statuses go to the first job the engine was sent";
  JobStatus disk{0, nullptr};
  ASSERT_EQ(DL_OK, PopJobStatus(b, &disk));
  EXPECT_EQ(JOB_STATUS_DISK_SHORT, disk.code) << "only flag 1 means short of disk space";
  int length = 0;
  ASSERT_EQ(DL_OK, GetJobStatusLength(b, &length));
  // The buffer is sized by GetJobStatusLength before PopJobStatus fills it.
  std::string text(static_cast<size_t>(length), '\0');
  JobStatus error{0, &text[0]};
  ASSERT_EQ(DL_OK, PopJobStatus(b, &error));
  EXPECT_EQ(JOB_STATUS_FAILED, error.code);
  EXPECT_STREQ("folder refused", text.c_str());
  EXPECT_EQ(DL_FAIL, StopJob(b, 1)) << "a job the engine refused is no longer held";
}

TEST_F(EngineDownloaderTest, AnEngineThatCannotBeUnpackedIsReportedAndTheJobsMoveToTheDirectPath) {
  const std::string body = Body(10000, 'p');
  // The update server sends a manifest asking for a new engine, then an archive whose unpacking
  // ends in EV_ENGINE_PATH_DENIED. The direct path has its own CDN and agent script.
  Serve(update_, HttpOk(EngineManifest(kNewEngine, LoopbackUrl(update_.Port(), "/engine.zip"), "")));
  Serve(update_, HttpOk(EngineArchive("engine_escape.zip")));
  ServeDirect(body);
  StartLibrary();
  JobHandle job = NewJob("denied", {Cdn("/game/p.bin")});
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, job));
  // Position of the first EV_ENGINE_PATH_DENIED, whatever its param.
  int denied = -1;
  for (size_t i = 0; i < window_.Events().size() && denied < 0; ++i)
    if (window_.Events()[i].code == EV_ENGINE_PATH_DENIED) denied = static_cast<int>(i);
  ASSERT_GE(denied, 0);
  // The archive download's begin event comes before the denial, and the denial before the job's
  // size from the direct path. Neither a ready nor a failed event is sent.
  ASSERT_GE(IndexOf(EV_ENGINE_FILE_BEGIN, 0), 0) << "the update's archive download reaches the window";
  EXPECT_LT(IndexOf(EV_ENGINE_FILE_BEGIN, 0), denied);
  EXPECT_LT(denied, IndexOf(EV_JOB_SIZE, job));
  EXPECT_EQ(0, window_.Count(EV_ENGINE_FAILED) + window_.Count(EV_ENGINE_READY));
  EXPECT_EQ(body, FileText(folder_.Path() + "p.bin"));
  EXPECT_EQ(1, CountLogLines(kLogEnginePathDenied));
  EXPECT_EQ(1, CountLogLines(kLogTerminated));
}

// The launch count after one connection that the engine ends after the given seconds.
class LaunchCounting : public EngineDownloaderTest {
 protected:
  // The update server serves two launches: one for this connection and one after it closes. The
  // engine connection reads the client name, waits for the close gate and closes.
  int32_t LaunchCountAfterAConnectionOf(int seconds) {
    auto gate = std::make_shared<PeerGate>();
    auto close = std::make_shared<PeerGate>();
    ServeCurrentEngine(2, gate);
    engine_.AddConnection({Peer::ReadBytes(ClientName("").size()), Peer::Wait(close), Peer::Close()});
    StartLibrary();
    SteppedClock clock;
    gate->Open();
    // The engine start is polled by a timer: the clock moves until the connect begins,
    // so the connection is made at the clock's present second.
    for (int i = 0; i < 30 && Launching(); ++i) EXPECT_TRUE(clock.Advance(1, window_));
    // The connection started at the fake clock's present second.
    EXPECT_TRUE(WaitReceived(0, ClientName("").size()));
    // The connection stays open for seconds on the fake clock before the engine closes it.
    EXPECT_TRUE(clock.Advance(seconds, window_));
    close->Open();
    EXPECT_TRUE(WaitForCloses(1));
    // Read under the lock, since the worker may be launching again at this moment.
    cpCLockGuard guard(CDownloadLibThread::Instance()->JobManager()->Lock());
    return g_engine->LaunchCount();
  }
  // Read under the lock, so a timer scan that connects is seen whole.
  static bool Launching() {
    // g_engine is the downloader made at start, still alive here because no fall-back took place.
    cpCLockGuard guard(CDownloadLibThread::Instance()->JobManager()->Lock());
    return g_engine->CurrentState() == CEngineDownloader::State::LAUNCHING;
  }
};

// At exactly 30 s the first launch still counts, so the relaunch gives a count of 2. At 31 s the
// count starts again, so the relaunch alone gives 1.
TEST_F(LaunchCounting, AConnectionOfThirtySecondsStillCountsTowardsTheLimit) {
  EXPECT_EQ(2, LaunchCountAfterAConnectionOf(30));
}

TEST_F(LaunchCounting, AConnectionOfMoreThanThirtySecondsStartsTheCountAgain) {
  EXPECT_EQ(1, LaunchCountAfterAConnectionOf(31));
}

TEST_F(EngineDownloaderTest, AResumeQuestionStopsTheWatchdogUntilTheAnswerIsSent) {
  ServeCurrentEngine(2);
  StartLibrary();
  JobHandle job = NewJob("resume", {Cdn("/r.bin")});
  const std::string sent = ClientName("") + JobMessages(job, 2, true, "resume", folder_.Path(), {Cdn("/r.bin")});
  // The engine accepts the job as engine job 5, asks whether to resume, and then reads the answer.
  engine_.AddConnection({Peer::ReadBytes(sent.size()), Peer::Send(Accepted(job, 5, 1, 100) + ResumeQuery(job)),
                         Peer::ReadBytes(ResumeAnswer(5, job, 1).size()), Peer::Stall()});
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitForEvent(EV_RESUME_QUERY, job));
  SteppedClock clock;
  // Twenty seconds, twice the silence limit, pass without a close while the question is open.
  ASSERT_TRUE(clock.Advance(20, window_));
  EXPECT_EQ(0, EngineCloses()) << "the engine waits for the user";

  // Answer 1 goes out as ResumeAnswer(5, job, 1), with the engine id first.
  ASSERT_EQ(DL_OK, AnswerResume(job, 1));
  ASSERT_TRUE(WaitReceived(0, sent.size() + ResumeAnswer(5, job, 1).size()));
  EXPECT_EQ(sent + ResumeAnswer(5, job, 1), engine_.Received(0));
  // The 10-second watchdog now runs again from the answer.
  ASSERT_TRUE(clock.Advance(9, window_));
  EXPECT_EQ(0, EngineCloses());
  ASSERT_TRUE(clock.Advance(1, window_));
  ASSERT_TRUE(WaitForCloses(1)) << "after the answer the engine must speak again within ten seconds";
}

TEST_F(EngineDownloaderTest, AFailedFinishGives518AndTheJobStartsOverOnTheDirectPath) {
  const std::string body = Body(30000, 'f');
  ServeCurrentEngine(1);
  ServeDirect(body);
  StartLibrary();
  JobHandle job = NewJob("failing", {Cdn("/game/f.bin")});
  const std::string sent = ClientName("") + JobMessages(job, 2, true, "failing", folder_.Path(), {Cdn("/game/f.bin")});
  // Finished(9, 0, 1) means no completed file and one failed file.
  engine_.AddConnection(
      {Peer::ReadBytes(sent.size()), Peer::Send(Accepted(job, 9, 1, 30000) + Finished(9, 0, 1)), Peer::Stall()});
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, job));
  EXPECT_EQ(std::vector<int>{JOB_STATUS_ENGINE_GAVE_UP}, Statuses(job));
  ASSERT_GE(cdn_.Accepted(), 2);
  // CDN connection 0 is a plain GET of the file, the direct path's own size check made from
  // scratch.
  EXPECT_EQ(0u, cdn_.Received(0).find("GET /game/f.bin HTTP/1.1\r\n")) << "a new size check on the direct path";
  EXPECT_EQ(body, FileText(folder_.Path() + "f.bin"));
  JobResult result{};
  ASSERT_EQ(DL_OK, GetJobResult(job, &result));
  EXPECT_EQ(1, result.filesCompleted);
  EXPECT_EQ(0, EngineCloses()) << "only the job moved; the engine stays connected";
}

TEST_F(EngineDownloaderTest, SixShortConnectionsThenTheRunningJobContinuesOnTheDirectPath) {
  const std::string body = Body(20000, 's');
  ServeCurrentEngine(6);
  ServeDirect(body);
  StartLibrary();
  JobHandle job = NewJob("six", {Cdn("/game/s.bin")});
  const std::string sent = ClientName("") + JobMessages(job, 2, true, "six", folder_.Path(), {Cdn("/game/s.bin")});
  // Every way a connection to the engine can end early; garbage, an oversized and a short
  // message count like any other.
  const std::vector<std::vector<Peer::Step>> faults = {
      {Peer::Close()},
      {Peer::Send(std::string(64, '\xFF')), Peer::Stall()},
      {Peer::Send(Le16(kEngine) + Le16(5) + std::string(6, '\0') + Le32(0x7FFFFFF0)), Peer::Stall()},
      {Peer::Send(Accepted(job, 4, 1, 20000) + RawFrame(kEngine, 6, std::string(12, '\x01'))), Peer::Stall()},
      {Peer::Reset()},
      {Peer::Close()},
  };
  // Each connection first reads the job's messages in full, then ends in its own way: close,
  // garbage, a header claiming a huge length, a short finish, or a reset.
  for (const auto& fault : faults) {
    std::vector<Peer::Step> script{Peer::ReadBytes(sent.size())};
    script.insert(script.end(), fault.begin(), fault.end());
    engine_.AddConnection(script);
  }
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, job));
  // Each of the six connections received the same messages. After the sixth there is no seventh
  // launch, and the job finishes on the direct path.
  EXPECT_EQ(6, engine_.Accepted());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sent, engine_.Received(i)) << "connection " << i;
  EXPECT_EQ(6, update_.Accepted()) << "six launches, no seventh";
  EXPECT_EQ(6, EngineCloses());
  EXPECT_EQ(0, window_.Count(EV_ENGINE_FAILED));
  EXPECT_EQ(body, FileText(folder_.Path() + "s.bin"));
  EXPECT_EQ(1, CountLogLines(kLogTerminated)) << "the engine downloader is gone";
  // With the engine downloader terminated, a new job opens a CDN connection and the engine
  // receives no new connection.
  JobHandle after = NewJob("after", {Cdn("/game/t.bin")});
  int before = cdn_.Accepted();
  ASSERT_EQ(DL_OK, StartJob(after, 1));
  EXPECT_TRUE(window_.PumpUntil([&] { return cdn_.Accepted() > before; }, kWaitMs)) << "new jobs go to the direct path";
  EXPECT_EQ(6, engine_.Accepted());
}

TEST_F(EngineDownloaderTest, AnUnusableEngineIsReportedBeforeTheJobsMoveToTheDirectPath) {
  const std::string body = Body(10000, 'u');
  // None of the three manifest requests gets a manifest.
  for (int i = 0; i < 3; ++i) Serve(update_, HttpNotFound());  // no manifest, and no engine installed
  ServeDirect(body);
  StartLibrary();
  JobHandle job = NewJob("unusable", {Cdn("/game/u.bin")});
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, job));
  // EV_ENGINE_FAILED with param 0 comes before the job's size from the direct path.
  int failed = IndexOf(EV_ENGINE_FAILED, 0);
  ASSERT_GE(failed, 0);
  EXPECT_LT(failed, IndexOf(EV_JOB_SIZE, job));
  EXPECT_EQ(0, window_.Count(EV_ENGINE_READY));
  EXPECT_EQ(0, engine_.Accepted());
  EXPECT_EQ(body, FileText(folder_.Path() + "u.bin"));
  // The downloader, its launcher and its updater were freed after the updater's
  // callback had returned: the updater's last line comes after its verdict.
  std::vector<std::string> log = ServiceLogLines();
  // at gives a line's index, or log.size() when the line is missing. The second check therefore
  // also proves that the finalize line is present.
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at(kLogPatchFail), at("[WavedownLib] Finalize Downloader"));
  EXPECT_LT(at("[WavedownLib] Finalize Downloader"), static_cast<long>(log.size()));
  EXPECT_EQ(1, CountLogLines(kLogTerminated));
}

// A path row whose engine path is asked for on the engine-start thread waits there
// until the test lets it go; it counts its own destruction, which that thread does last.
// The start's row is the one made on the worker thread and used on another.
struct StartThreadControl {
  // Manual-reset and initially unset, so once set it frees every wait on it.
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Built on the test thread. Rows made on this thread are never treated as start-thread rows.
  DWORD uiThread = GetCurrentThreadId();
  std::atomic<bool> blocked{false};
  std::atomic<int> startRowsGone{0};
  ~StartThreadControl() { CloseHandle(release); }
};

class CBlockingStartRow : public CGetTestPath {
 public:
  // creator_ records the thread that built the row.
  CBlockingStartRow(const std::string& folder, StartThreadControl* control)
      : CGetTestPath(folder), control_(control), creator_(GetCurrentThreadId()) {}
  ~CBlockingStartRow() override {
    if (OnStartThread()) ++control_->startRowsGone;
  }
  void GetEnginePath(std::string& out) const override {
    if (OnStartThread()) {
      control_->blocked = true;
      // Blocks for at most kWaitMs, until the test sets release.
      WaitForSingleObject(control_->release, kWaitMs);
    }
    CGetTestPath::GetEnginePath(out);
  }

 private:
  // True only for a row built off the test thread and used on a thread other than the one that
  // built it. Only then does GetEnginePath block and the destructor count.
  bool OnStartThread() const { return creator_ != control_->uiThread && GetCurrentThreadId() != creator_; }

  StartThreadControl* control_;
  DWORD creator_;
};

TEST_F(EngineDownloaderTest, StoppingTheLibraryWhileTheEngineStartRunsLeavesThatThreadNothingToTouch) {
  StartThreadControl control;
  auto gate = std::make_shared<PeerGate>();
  ServeCurrentEngine(1, gate);
  std::string folder = engineFolder_.Path();
  // Every path row the updater makes is a blocking row bound to this control.
  settings_.update.newPathRow = [folder, &control] { return new CBlockingStartRow(folder, &control); };
  StartLibrary();
  gate->Open();
  // The start thread is now waiting inside GetEnginePath.
  ASSERT_TRUE(window_.PumpUntil([&] { return control.blocked.load(); }, kWaitMs));

  StopDownloadLib();  // the downloader, its launcher and its updater go while the start waits
  // Released only after the stop. The start thread must still finish and destroy its row exactly
  // once.
  SetEvent(control.release);
  EXPECT_TRUE(window_.PumpUntil([&] { return control.startRowsGone == 1; }, kWaitMs))
      << "the start thread ran to its end on its own";
  // Pumps for another 300 ms to catch late events. No ready or failed event may arrive, and no
  // engine connection may be made.
  window_.PumpFor(300);
  EXPECT_EQ(0, window_.Count(EV_ENGINE_READY) + window_.Count(EV_ENGINE_FAILED));
  EXPECT_EQ(0, engine_.Accepted());
}

}  // namespace
