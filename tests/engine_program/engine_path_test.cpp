// A job through the library's call interface travels the whole engine path: the update
// fetches this build's engine from its update set, verifies and unpacks it into a fresh
// engine folder and starts it; the library connects and hands the job over, and the
// engine fetches the files. Killed in the middle of a job, the engine is launched again,
// asks whether to resume, and the job completes byte for byte.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "downloadlib/download_lib.h"
#include "downloadlib/engine_downloader.h"
#include "downloadlib/job_manager.h"
#include "downloadlib/platform_downloader.h"
#include "tests/support/event_window.h"
#include "tests/support/file_site.h"
#include "tests/support/processes.h"
#include "tests/support/update_support.h"
#include "tests/transfer/test_files.h"

namespace {

constexpr unsigned kWaitMs = 90000;

EngineDownloaderSettings* g_settings = nullptr;

CJobDownloader* CreateDirect(CJobManager* owner) {
  return new CPlatFormDownloader(owner, new CPlatFormReporter("127.0.0.1", 1));
}
CJobDownloader* CreateEngine(CJobManager* owner) { return new CEngineDownloader(owner, *g_settings); }
const CJobManager::DownloaderFactory kFactory = {CreateDirect, CreateEngine};

std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed + i / 7919) % 251);
  return s;
}

class EnginePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KillProcessesNamed(kEngineName);
    PublishEngineUpdateSet(update_);
    settings_.update = LoopbackSettings(update_.Port(), engineFolder_.Path());
    settings_.engineHost = "127.0.0.1";
    settings_.enginePort = enginePort_;
    g_settings = &settings_;
    // The library starts the engine without arguments; the environment moves it to a port
    // of the test's and ends it soon after the test.
    std::string args = "--port=" + std::to_string(enginePort_) + " --idle-exit-ms=5000";
    SetEnvironmentVariableA("QZT_ENGINE_ARGS", args.c_str());
    CJobDownloader::SetNetworkProbe([] { return true; });
    CJobManager::SetDownloaderFactory(&kFactory);
    ASSERT_EQ(DL_OK, StartDownloadLib(window_.Handle()));
  }
  void TearDown() override {
    StopDownloadLib();
    CJobManager::SetDownloaderFactory(nullptr);
    CJobDownloader::SetNetworkProbe(nullptr);
    KillProcessesNamed(kEngineName);
    SetEnvironmentVariableA("QZT_ENGINE_ARGS", nullptr);
  }
  bool WaitForEvent(WPARAM code, LPARAM param, unsigned ms = kWaitMs) {
    return window_.PumpUntil([&] {
      for (const LibEvent& e : window_.Events())
        if (e.code == code && e.param == param) return true;
      return false;
    }, ms);
  }
  JobHandle StartJobOf(const std::vector<std::string>& names) {
    JobHandle job = 0;
    EXPECT_EQ(DL_OK, CreateJob(&job, "engine path"));
    EXPECT_EQ(DL_OK, SetJobEngineFlag(job));
    for (const std::string& name : names) EXPECT_EQ(DL_OK, AddJobFile(job, cdn_.Url("/" + name).c_str(), folder_.Path().c_str()));
    EXPECT_EQ(DL_OK, StartJob(job, 1));
    return job;
  }

  FileSite update_;
  FileSite cdn_;
  TempFolder engineFolder_;
  TempFolder folder_;
  EngineDownloaderSettings settings_;
  EventWindow window_;
  // A port the system found free: one derived from the process id could be held by an
  // engine another Wine prefix left running, which would then take the job.
  uint16_t enginePort_ = RefusingPort();
};

TEST_F(EnginePathTest, AJobRunsOverTheEngineInstalledByTheUpdateAndGoesOnAfterTheEngineIsKilled) {
  const std::vector<std::string> names = {"big.bin", "small.bin", "tiny.bin"};
  const std::vector<std::string> bodies = {Pattern(6 * 1024 * 1024 + 17, 1), Pattern(70000, 2), Pattern(1000, 3)};
  for (size_t i = 0; i < names.size(); ++i) cdn_.Put("/" + names[i], {bodies[i]});
  JobHandle job = StartJobOf(names);
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, static_cast<LPARAM>(job)));
  EXPECT_TRUE(PathExists(engineFolder_.Path() + "QZTDownloadV32.exe")) << "installed by the update";
  std::vector<WPARAM> codes = window_.Codes();
  auto first = [&](WPARAM code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
  EXPECT_LT(first(EV_ENGINE_READY), first(EV_JOB_SIZE));
  EXPECT_LT(first(EV_JOB_SIZE), first(EV_FILE_DONE));
  EXPECT_EQ(3, window_.Count(EV_FILE_DONE));
  EXPECT_EQ(EV_JOB_DONE, codes.back());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(FileText(folder_.Path() + names[i]) == bodies[i]) << names[i];
  EXPECT_GT(cdn_.Ranges("/big.bin").size(), 2u) << "the large file came in segments";
  JobProgress done{};
  ASSERT_EQ(DL_OK, GetJobProgress(job, &done));
  EXPECT_GE(done.sampleClock, 1);
  EXPECT_LT(done.sampleClock, 600) << "the window shows it as the elapsed time, not the time of day";

  // A slow file: the engine is killed while it is on its way.
  const std::string slow = Pattern(4 * 1024 * 1024, 4);
  SiteFile slowFile{slow};
  slowFile.piece = 4096;  // about 100 KB/s a connection: the journal is flushed meanwhile
  slowFile.pauseMs = 40;
  cdn_.Put("/slow.bin", slowFile);
  window_.Clear();
  JobHandle second = StartJobOf({"slow.bin"});
  ASSERT_TRUE(window_.PumpUntil([&] {
    JobProgress p{};
    return GetJobProgress(second, &p) == DL_OK && p.bytesDone > 2 * 1024 * 1024;
  }, kWaitMs));
  ASSERT_GE(KillProcessesNamed(kEngineName), 1);
  ASSERT_TRUE(WaitForEvent(EV_RESUME_QUERY, static_cast<LPARAM>(second))) << "the new engine finds the partial file";
  // The killed engine's bytes are all sent by now; how many of them the journal kept
  // depends on how late the kill came on a busy machine, so only the new engine's share
  // is bounded: less than the whole file.
  const size_t sentBeforeResume = cdn_.BodyBytesSent("/slow.bin");
  ASSERT_EQ(DL_OK, AnswerResume(second, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, static_cast<LPARAM>(second)));
  EXPECT_TRUE(FileText(folder_.Path() + "slow.bin") == slow);
  EXPECT_LT(cdn_.BodyBytesSent("/slow.bin") - sentBeforeResume, slow.size()) << "the journal spared part of it";
}

}  // namespace
