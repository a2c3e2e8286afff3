/*
 * Tests how CEngineLauncher turns update outcomes and update callbacks into listener calls and
 * service-log lines. The first tests call its OnUpdate handlers directly, on a launcher aimed at a
 * refusing port. The fixture tests instead run BeginUpdate against a scripted loopback server and
 * pump the netcore harness until a terminal event arrives. LauncherEvents records each listener
 * call as a string, so a whole sequence can be compared at once, and keeps the last reported size
 * and byte count. The fixture installs a network probe that always reports a connection, and
 * removes it only after the launcher is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "downloadlib/engine_launcher.h"
#include "netcore/network_probe.h"
#include "tests/support/netcore_harness.h"
#include "tests/support/scripted_server.h"
#include "tests/support/update_support.h"
#include "tests/transfer/test_files.h"
#include "transfer/file_version.h"
#include "transfer/service_log.h"

namespace {

// Ended is the stop condition for pumping. It is true once the last recorded call is "up to date",
// "unusable" or any "launch failed" kind. File progress and network-wait calls never end a run.
struct LauncherEvents : ILauncherEventListener {
  std::vector<std::string> calls;
  // Both start at -1, so a test can tell "never reported" from a reported zero.
  int64_t size = -1;
  int64_t bytes = -1;

  void OnUpdateFileBegin(const char* url, int64_t s) override {
    calls.push_back(std::string("file begin ") + url);
    size = s;
  }
  void OnUpdateFileProgress(const char*, int64_t b) override { bytes = b; }
  void OnEngineUpToDate() override { calls.push_back("up to date"); }
  void OnEngineUnusable() override { calls.push_back("unusable"); }
  void OnNetworkWait() override { calls.push_back("network wait"); }
  void OnLaunchFailed(int kind) override { calls.push_back("launch failed " + std::to_string(kind)); }
  bool Ended() const {
    // Comparing only the 13-character prefix "launch failed" lets any failure kind end the run.
    return !calls.empty() && (calls.back() == "up to date" || calls.back() == "unusable" ||
                              calls.back().compare(0, 13, "launch failed") == 0);
  }
};

// One row holds the inputs passed to OnUpdateFinished and the single log line and single listener
// call they must produce.
struct OutcomeCase {
  int launched;
  int allOk;
  const char* version;
  const char* logged;
  const char* verdict;
};

TEST(EngineLauncher, TheUpdatesOutcomeGivesThePatchLineAndTheVerdict) {
  // By these rows, the success line needs allOk and a non-empty version: an empty or null version
  // logs failure even when allOk is set. "unusable" comes only when both launched and allOk are
  // zero; every other row is "up to date".
  const OutcomeCase cases[] = {
      {1, 1, "1.0.0.2", kLogPatchSuccess, "up to date"},
      {0, 1, "1.0.0.2", kLogPatchSuccess, "up to date"},
      {0, 1, "", kLogPatchFail, "up to date"},
      {0, 1, nullptr, kLogPatchFail, "up to date"},
      {1, 0, "1.0.0.2", kLogPatchFail, "up to date"},
      {0, 0, "1.0.0.2", kLogPatchFail, "unusable"},
  };
  TempFolder folder;
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.launched) + " " + std::to_string(c.allOk) + " " + (c.version ? c.version : "null"));
    // The refusing port keeps the launcher off the network, so only the handlers called below
    // produce events.
    CEngineLauncher launcher(LoopbackSettings(RefusingPort(), folder.Path()));
    LauncherEvents events;
    launcher.SetListener(&events);
    // The log is reset per row, so the comparison sees exactly the one line that row writes.
    ResetServiceLog();
    launcher.OnUpdateFinished(c.launched, c.allOk, c.version);
    EXPECT_EQ(std::vector<std::string>{c.logged}, ServiceLogLines());
    EXPECT_EQ(std::vector<std::string>{c.verdict}, events.calls);
  }
}

TEST(EngineLauncher, UpdateEventsBecomeLauncherEvents) {
  TempFolder folder;
  CEngineLauncher launcher(LoopbackSettings(RefusingPort(), folder.Path()));
  LauncherEvents events;
  launcher.SetListener(&events);
  launcher.OnUpdateWaiting();
  launcher.OnUpdateItemSize("http://u/e.zip", 1234);
  launcher.OnUpdateItemProgress("http://u/e.zip", 99);
  launcher.OnUpdateFailed(UPDATE_FAILED_ENGINE_DOWNLOAD);
  // Progress adds no call and only stores its byte count. The size report becomes "file begin"
  // with the URL, and UPDATE_FAILED_ENGINE_DOWNLOAD arrives at the listener as kind 1.
  EXPECT_EQ((std::vector<std::string>{"network wait", "file begin http://u/e.zip", "launch failed 1"}), events.calls);
  EXPECT_EQ(1234, events.size);
  EXPECT_EQ(99, events.bytes);
}

// With no listener set, every handler must still return normally, and OnUpdateFinished still
// writes its failure line.
TEST(EngineLauncher, WithoutAListenerEventsAreDroppedButThePatchLineIsWritten) {
  TempFolder folder;
  CEngineLauncher launcher(LoopbackSettings(RefusingPort(), folder.Path()));
  ResetServiceLog();
  launcher.OnUpdateWaiting();
  launcher.OnUpdateItemSize("http://u/e.zip", 1234);
  launcher.OnUpdateItemProgress("http://u/e.zip", 99);
  launcher.OnUpdateFailed(UPDATE_FAILED_ENGINE_DOWNLOAD);
  launcher.OnUpdateFinished(0, 0, "");
  EXPECT_EQ(std::vector<std::string>{kLogPatchFail}, ServiceLogLines());
}

// The launcher as the engine downloader runs it, against a scripted update server.
class EngineBootstrap : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetServiceLog();
    // The probe reports a connection throughout, so the network check never blocks the update.
    cpSetNetworkProbe([] { return true; });
  }
  void TearDown() override {
    // The launcher is destroyed while the probe is still installed; the probe is cleared
    // afterwards so later tests start without it.
    launcher_.reset();
    cpSetNetworkProbe(nullptr);
  }

  std::string Url(const std::string& path) const { return LoopbackUrl(server_.Port(), path); }
  void Launch() {
    // The listener is attached after BeginUpdate. The expected sequences show that no event is
    // lost, because events are delivered while the harness is pumped.
    launcher_.reset(new CEngineLauncher(LoopbackSettings(server_.Port(), engine_.Path())));
    launcher_->BeginUpdate();
    launcher_->SetListener(&events_);
  }
  bool PumpUntilEnded() {
    // Returns false if no terminal event arrives within the limit, which the tests assert against.
    return net_.PumpUntil([&] { return events_.Ended(); }, 20000);
  }

  NetcoreHarness net_;
  ScriptedServer server_;
  TempFolder engine_;
  LauncherEvents events_;
  std::unique_ptr<CEngineLauncher> launcher_;
};

// Each pass uses its own server, folder and listener, so the no-engine and old-engine runs cannot
// see each other's files or replies.
TEST_F(EngineBootstrap, AMissingOrOldEngineIsInstalledStartedAndReportedReady) {
  for (const char* installed : {"", kOldEngine}) {
    SCOPED_TRACE(*installed ? installed : "no engine");
    ScriptedServer server;
    TempFolder folder;
    LauncherEvents events;
    ResetServiceLog();
    if (*installed) {
      ASSERT_TRUE(InstallEngine(installed, folder.Path()));
    }
    std::string archive = EngineArchive("engine.zip");
    std::string archiveUrl = LoopbackUrl(server.Port(), "/engine.zip");
    // Replies are queued in request order: first the manifest naming the new engine, archive URL
    // and digest URL, then the digest, then the archive.
    Serve(server, HttpOk(EngineManifest(kNewEngine, archiveUrl, LoopbackUrl(server.Port(), "/engine.md4"))));
    Serve(server, HttpOk(DigestOf(archive)));
    Serve(server, HttpOk(archive));
    CEngineLauncher launcher(LoopbackSettings(server.Port(), folder.Path()));
    launcher.BeginUpdate();
    launcher.SetListener(&events);
    ASSERT_TRUE(net_.PumpUntil([&] { return events.Ended(); }, 20000));
    EXPECT_EQ((std::vector<std::string>{"file begin " + archiveUrl, "up to date"}), events.calls);
    // Size and bytes both equal the archive length, so the whole archive was reported as begun and
    // as fully received.
    EXPECT_EQ(static_cast<int64_t>(archive.size()), events.size);
    EXPECT_EQ(static_cast<int64_t>(archive.size()), events.bytes);
    EXPECT_EQ(kNewEngine, ReadFileVersion(folder.Path() + kEngineName));
    // The installed engine must have been started exactly once.
    EXPECT_TRUE(WaitForEngineStarts(folder.Path(), 1));
    std::vector<std::string> log = ServiceLogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("[WavedownLib] Initialize Downloader", log.front());
    EXPECT_EQ(kLogPatchSuccess, log.back());
  }
}

// The manifest carries an empty digest URL, so only the manifest and archive replies are queued.
TEST_F(EngineBootstrap, AnEngineArchiveThatCannotBeUnpackedIsALaunchFailure) {
  Serve(server_, HttpOk(EngineManifest(kNewEngine, Url("/engine.zip"), "")));
  Serve(server_, HttpOk(EngineArchive("engine_escape.zip")));
  Launch();
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_EQ((std::vector<std::string>{"file begin " + Url("/engine.zip"), "launch failed 1"}), events_.calls);
  // An unpack failure writes neither patch line and must leave the engine folder empty.
  EXPECT_EQ(0, CountLogLines(kLogPatchSuccess) + CountLogLines(kLogPatchFail));
  EXPECT_EQ(std::vector<std::string>{}, ListFiles(engine_.Path()));
}

TEST_F(EngineBootstrap, NoManifestAndNoEngineMakeTheEngineUnusable) {
  // Every scripted reply is not found, and the folder holds no engine.
  for (int i = 0; i < 3; ++i) Serve(server_, HttpNotFound());
  Launch();
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_EQ(std::vector<std::string>{"unusable"}, events_.calls);
  // The run must record, exactly once, the attempt to start a binary that is not there before
  // reporting "unusable".
  EXPECT_EQ(1, CountLogLines("[WavedownLib] Run Binary (no executable file)"));
  EXPECT_EQ(kLogPatchFail, ServiceLogLines().back());
}

}  // namespace
