/*
 * Drives a whole update through CDownloader against scripted loopback HTTP servers. The update
 * fetches the manifest, then the digest and archive of an outdated engine, and starts the engine
 * at the end. UpdateEvents records every listener call, and the harness pumps the network until
 * the update finishes or fails. The tests check those events, what each server received, the files
 * in the engine folder and the service log lines. The paths covered are retries, missing digests,
 * bodies that are too large or cut short, parallel fetches and waiting for the network.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netcore/network_probe.h"
#include "tests/support/fake_clock.h"
#include "tests/support/netcore_harness.h"
#include "tests/support/scripted_server.h"
#include "tests/support/update_support.h"
#include "tests/transfer/test_files.h"
#include "transfer/downloader.h"
#include "transfer/file_version.h"
#include "transfer/service_log.h"

namespace {

// Records listener calls. launched, allOk and lastProgress start at -1, so a call that never
// happens shows.
struct UpdateEvents : IDownloaderEventListener {
  int waiting = 0;
  std::vector<std::pair<std::string, int64_t>> sizes;
  int64_t lastProgress = -1;
  int finished = 0;
  int launched = -1;
  int allOk = -1;
  std::string version;
  int failed = 0;
  int reason = 0;

  void OnUpdateWaiting() override { ++waiting; }
  void OnUpdateItemSize(const char* url, int64_t length) override { sizes.emplace_back(url, length); }
  void OnUpdateItemProgress(const char*, int64_t bytes) override { lastProgress = bytes; }
  void OnUpdateFinished(int l, int ok, const char* v) override {
    ++finished;
    launched = l;
    allOk = ok;
    version = v;
  }
  void OnUpdateFailed(int r) override {
    ++failed;
    reason = r;
  }
  // Either outcome ends the update, so the pump loops stop on both.
  bool Ended() const { return finished + failed > 0; }
};

// Request lines are matched with find() == 0, so each received request must begin with this line.
std::string Request(const std::string& path) { return "GET " + path + " HTTP/1.1\r\n"; }

class UpdateTest : public ::testing::Test {
 protected:
  // The PC's own network state must not decide how a failed connection counts.
  void SetUp() override {
    ResetServiceLog();
    cpSetNetworkProbe([] { return true; });
  }
  void TearDown() override { cpSetNetworkProbe(nullptr); }

  // Builds a URL on the fixture server's loopback port.
  std::string Url(const std::string& path) const { return LoopbackUrl(server_.Port(), path); }
  void Begin(const UpdateSettings& settings) {
    updater_.reset(new CDownloader(&events_, settings));
    updater_->BeginUpdate();
  }
  void Begin() { Begin(LoopbackSettings(server_.Port(), engine_.Path())); }
  bool PumpUntilEnded() {
    // Gives up after 20 seconds and returns false, so a hung update fails the ASSERT instead of
    // blocking.
    return net_.PumpUntil([&] { return events_.Ended(); }, 20000);
  }
  // Built from the same settings as Begin(), so the URL matches the one written in the log lines.
  std::string ManifestUrl() const { return LoopbackSettings(server_.Port(), engine_.Path()).ManifestUrl(); }

  NetcoreHarness net_;
  ScriptedServer server_;
  TempFolder engine_;
  UpdateEvents events_;
  // Declared last, so the updater is destroyed before the listener, server and harness it uses.
  std::unique_ptr<CDownloader> updater_;
};

TEST_F(UpdateTest, NothingToUpdateStartsTheEngineRightAfterTheManifest) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  Serve(server_, HttpOk(EngineManifest(kOldEngine, Url("/engine.zip"), "")));
  Begin();
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_EQ(1, events_.finished);
  EXPECT_EQ(1, events_.launched);
  EXPECT_EQ(1, events_.allOk);
  EXPECT_EQ(kOldEngine, events_.version);
  EXPECT_TRUE(WaitForEngineStarts(engine_.Path(), 1));
  // A single accepted connection, whose request is the manifest: nothing else is fetched when the
  // versions match.
  EXPECT_EQ(0, server_.Received(0).find(Request(kUpdateManifestPath)));
  EXPECT_EQ(1, server_.Accepted());
  EXPECT_EQ((std::vector<std::string>{
                "[WavedownLib] Initialize Downloader",
                "[WavedownLib] Begin Update",
                "[WavedownLib] Current Version: 1.0.0.1 / New Version: 1.0.0.1",
                "[WavedownLib] Update File (Count: 0)",
                "[WavedownLib] Download Completed (URL: " + ManifestUrl() + ")(Code: 0)",
            }),
            ServiceLogLines());
  // Destroying the updater writes the last log line.
  updater_.reset();
  EXPECT_EQ("[WavedownLib] Finalize Downloader", ServiceLogLines().back());
}

struct FetchCase {
  const char* what;
  const char* installed;
  const char* archive;
  bool asPackage;
};

TEST_F(UpdateTest, AnOldOrMissingEngineIsFetchedVerifiedUnpackedAndStarted) {
  const FetchCase cases[] = {
      {"old engine, its own zip", kOldEngine, "engine.zip", false},
      {"no engine, the 7z package", "", "engine.7z", true},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server;
    TempFolder folder;
    // Each case gets its own server, folder and fresh events. The fixture's server_ stays unused
    // here.
    events_ = UpdateEvents();
    if (*c.installed) {
      ASSERT_TRUE(InstallEngine(c.installed, folder.Path()));
    }
    std::string archive = EngineArchive(c.archive);
    std::string archivePath = "/v3/" + std::string(c.archive);
    std::string archiveUrl = LoopbackUrl(server.Port(), archivePath);
    std::string digestUrl = LoopbackUrl(server.Port(), "/v3/engine.md4");
    // In the package case the engine's own URLs are empty, so the archive arrives only through the
    // package entries.
    std::string other = "    <lang.txt ver=\"1\" url=\"\"/>\n";
    std::string manifest = c.asPackage ? EngineManifest(kNewEngine, "", "", other, archiveUrl, digestUrl)
                                       : EngineManifest(kNewEngine, archiveUrl, digestUrl);
    // Each Serve answers one connection in order: manifest, digest, archive.
    Serve(server, HttpOk(manifest));
    Serve(server, HttpOk(DigestOf(archive)));
    Serve(server, HttpOk(archive));
    Begin(LoopbackSettings(server.Port(), folder.Path()));
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_EQ(1, events_.finished);
    EXPECT_EQ(1, events_.launched);
    EXPECT_EQ(1, events_.allOk);
    EXPECT_EQ(kNewEngine, events_.version);
    EXPECT_EQ(kNewEngine, ReadFileVersion(folder.Path() + kEngineName));
    EXPECT_EQ("engine texts\n", FileText(folder.Path() + "lang\\ko.txt"));
    EXPECT_TRUE(WaitForEngineStarts(folder.Path(), 1));
    ASSERT_EQ(3, server.Accepted());
    EXPECT_EQ(0, server.Received(1).find(Request("/v3/engine.md4")));
    EXPECT_EQ(0, server.Received(2).find(Request(archivePath)));
    // Only the archive announces its size.
    ASSERT_EQ(1u, events_.sizes.size()) << "the digest and the manifest are not announced";
    EXPECT_EQ(archiveUrl, events_.sizes[0].first);
    EXPECT_EQ(static_cast<int64_t>(archive.size()), events_.sizes[0].second);
    // Progress reaches the full archive size.
    EXPECT_EQ(static_cast<int64_t>(archive.size()), events_.lastProgress);
    // Destroyed before the loop's server and folder go out of scope.
    updater_.reset();
  }
}

TEST_F(UpdateTest, ADigestThatIsNotFoundIsDroppedAndTheArchiveTakenUnverified) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  std::string archive = EngineArchive("engine.zip");
  Serve(server_, HttpOk(EngineManifest(kNewEngine, Url("/engine.zip"), Url("/engine.md4"))));
  // The digest gets a 404, one session error is logged, and the next connection is the archive.
  Serve(server_, HttpNotFound());
  Serve(server_, HttpOk(archive));
  Begin();
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_EQ(1, events_.allOk);
  EXPECT_EQ(kNewEngine, ReadFileVersion(engine_.Path() + kEngineName));
  EXPECT_EQ(1, CountLogLines("[WavedownLib] Session Error (URL: " + Url("/engine.md4") + ")(Code: 4)"));
  EXPECT_EQ(0, server_.Received(2).find(Request("/engine.zip")));
}

TEST_F(UpdateTest, AMismatchingDigestUsesUpTheTriesAndTheOldEngineStarts) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  std::string archive = EngineArchive("engine.zip");
  Serve(server_, HttpOk(EngineManifest(kNewEngine, Url("/engine.zip"), Url("/engine.md4"))));
  Serve(server_, HttpOk(DigestOf(archive + "changed")));
  // One archive response for each try. The digest is kept after it arrives once, so it is not
  // fetched again.
  for (int i = 0; i < 3; ++i) Serve(server_, HttpOk(archive));
  Begin();
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_EQ(1, events_.finished);
  EXPECT_EQ(1, events_.launched);
  EXPECT_EQ(0, events_.allOk);
  EXPECT_EQ(kOldEngine, ReadFileVersion(engine_.Path() + kEngineName));
  EXPECT_EQ(3, CountLogLines("[WavedownLib] Download Completed (URL: " + Url("/engine.zip") + ")(Code: 4)"));
  EXPECT_EQ(5, server_.Accepted()) << "manifest, digest once, archive three times";
  EXPECT_TRUE(WaitForEngineStarts(engine_.Path(), 1));
}

TEST_F(UpdateTest, AnArchiveThatCannotBeUnpackedStopsTheUpdate) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  Serve(server_, HttpOk(EngineManifest(kNewEngine, Url("/engine.zip"), "")));
  Serve(server_, HttpOk(EngineArchive("engine_escape.zip")));
  Begin();
  ASSERT_TRUE(PumpUntilEnded());
  // Pumps a little longer, so a late event or engine start would still be caught.
  net_.PumpFor(300);
  EXPECT_EQ(1, events_.failed);
  EXPECT_EQ(UPDATE_FAILED_ENGINE_DOWNLOAD, events_.reason);
  EXPECT_EQ(0, events_.finished);
  // The engine download failure is logged once, with result 5.
  EXPECT_EQ(1, CountLogLines("[WavedownLib] 엔진 다운로드 실패 result : 5"));
  EXPECT_EQ(kOldEngine, ReadFileVersion(engine_.Path() + kEngineName)) << "nothing of the archive was written";
  EXPECT_EQ(0, EngineStarts(engine_.Path()));
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  EXPECT_FALSE(PathExists(std::string(temp) + "qzt_engine_escape.txt"));
}

// A failed item is dropped after its last try, and the update then counts as failed,
// whether its tries went to bad data or to bad responses.
TEST_F(UpdateTest, AManifestThatNeverArrivesStillStartsTheEngineAsNotAllOk) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  // Three 404s use up the manifest's tries. No version is read, and the old engine is still
  // launched.
  for (int i = 0; i < 3; ++i) Serve(server_, HttpNotFound());
  Begin();
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_EQ(1, events_.launched);
  EXPECT_EQ(0, events_.allOk);
  EXPECT_EQ("", events_.version);
  EXPECT_EQ(3, CountLogLines("[WavedownLib] Session Error (URL: " + ManifestUrl() + ")(Code: 4)"));
  EXPECT_EQ(3, server_.Accepted());
}

TEST_F(UpdateTest, ABodyAnnouncedBeyondTheBoundIsRefusedBeforeItIsRead) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  // Content-Length is one over kMaxUpdateBody, then the peer stalls. Only a check at the headers
  // can end each of the three sessions quickly.
  const std::string huge = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxUpdateBody + 1) + "\r\n\r\n<update>";
  for (int i = 0; i < 3; ++i) server_.AddConnection({Peer::ReadRequest(), Peer::Send(huge), Peer::Stall()});
  Begin();
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_EQ(0, events_.allOk);
  EXPECT_EQ(3, CountLogLines("[WavedownLib] Session Error (URL: " + ManifestUrl() + ")(Code: 4)"))
      << "refused at the headers, not timed out waiting for the body";
}

TEST_F(UpdateTest, ABodyCutShortIsFetchedAgain) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  // Promises 5000 bytes, sends 8 and closes. That logs Code 6, and the second connection serves
  // the manifest.
  server_.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<update>"),
                         Peer::Close()});
  Serve(server_, HttpOk(EngineManifest(kOldEngine, Url("/engine.zip"), "")));
  Begin();
  ASSERT_TRUE(PumpUntilEnded());
  EXPECT_EQ(1, events_.allOk);
  EXPECT_EQ(1, CountLogLines("[WavedownLib] Session Error (URL: " + ManifestUrl() + ")(Code: 6)"));
  EXPECT_EQ(2, server_.Accepted());
}

TEST_F(UpdateTest, ItemsAreFetchedInParallel) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  ScriptedServer slow, quick;
  // This server reads the request and never answers.
  slow.AddConnection({Peer::ReadRequest(), Peer::Stall()});
  Serve(quick, HttpOk(EngineArchive("engine.7z")));
  // The runtime file comes first in the list, and its server never answers.
  std::string runtime = "    <Microsoft.VC80.CRT.manifest url=\"" + LoopbackUrl(slow.Port(), "/crt.zip") + "\"/>\n";
  Serve(server_, HttpOk(EngineManifest(kNewEngine, LoopbackUrl(quick.Port(), "/engine.7z"), "", runtime)));
  Begin(LoopbackSettings(server_.Port(), engine_.Path(), true));
  // ko.txt appears while the runtime item is still pending. The update cannot finish with that
  // item open.
  EXPECT_TRUE(net_.PumpUntil([&] { return PathExists(engine_.Path() + "lang\\ko.txt"); }, 10000))
      << "the engine came while the runtime file was still on its way";
  EXPECT_EQ(1, slow.Accepted());
  EXPECT_EQ(0, events_.finished);
}

TEST_F(UpdateTest, WithoutNetworkTheUpdateWaitsAndRetriesEverySecondWithoutUsingTries) {
  ASSERT_TRUE(InstallEngine(kOldEngine, engine_.Path()));
  FakeClockScope clock(1700000000, 0);
  cpSetNetworkProbe([] { return false; });
  // A port with no listener, so every connection attempt fails with Code 7.
  uint16_t port = RefusingPort();
  UpdateSettings settings = LoopbackSettings(port, engine_.Path());
  std::string unreachable = "[WavedownLib] Session Error (URL: " + settings.ManifestUrl() + ")(Code: 7)";
  Begin(settings);
  ASSERT_TRUE(net_.PumpUntil([&] { return events_.waiting == 1; }, 5000));
  const int seconds = 5;
  for (int i = 1; i <= seconds; ++i) {
    clock.AdvanceMs(1000);
    // After i seconds of fake time there are i + 1 attempts, counting the one made at the start.
    ASSERT_TRUE(net_.PumpUntil([&] { return CountLogLines(unreachable) == i + 1; }, 5000)) << i;
  }
  EXPECT_EQ(1, events_.waiting);

  // The server opens on the same port once the network is back.
  ScriptedServer late(SOMAXCONN, port);
  Serve(late, HttpOk(EngineManifest(kOldEngine, Url("/engine.zip"), "")));
  cpSetNetworkProbe([] { return true; });
  bool ended = false;
  // Advances fake time 100 ms per step, at most 200 steps, pumping 50 ms each time.
  for (int i = 0; i < 200 && !ended; ++i) {
    clock.AdvanceMs(100);
    ended = net_.PumpUntil([&] { return events_.Ended(); }, 50);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(1, events_.launched);
  EXPECT_EQ(1, events_.allOk) << "the manifest still had its tries";
  EXPECT_EQ(1, events_.waiting);
  // No attempt failed after the network returned, and the failures while waiting cost the manifest
  // no try.
  EXPECT_EQ(seconds + 1, CountLogLines(unreachable));
  EXPECT_EQ(1, late.Accepted());
}

}  // namespace
