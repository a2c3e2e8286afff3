// The real Brumar.exe on the engine path: the update server publishes this build's engine,
// the library installs and starts it, and the window meets what only the engine raises:
// the resume question for an earlier download's part, the network lost and back, and a
// job whose result leaves files missing. The engine reads test options from
// QZT_ENGINE_ARGS, which the launcher and the library pass on to it.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "downloadlib/download_lib.h"
#include "launcher/resource.h"
#include "netcore/engine_peer_messages.h"
#include "netcore/framing.h"
#include "tests/launcher/launcher_driver.h"
#include "tests/launcher/launcher_servers.h"
#include "tests/support/processes.h"
#include "tests/support/update_support.h"
#include "tests/transfer/test_files.h"
#include "transfer/engine_paths.h"

namespace {

// Fast retries, a network called bad after one second without any answer, and an end
// soon after its client is gone.
constexpr char kEngineArgs[] =
    "--idle-exit-ms=3000 --tries=1000 --retry-pause-ms=200 --connect-ms=1000 --stall-ms=2000 --network-bad-ms=1000";
constexpr char kNetworkDown[] = "고객님 PC의 네트워크 상태가 좋지 않습니다.\n";
constexpr char kNetworkBack[] = "고객님 PC의 네트워크가 복구 되었습니다.";
constexpr char kJobFailed[] = "Quenthera 다운로드를 실패 했습니다.\n잠시 후에 다시 시도해 주십시요.";

void WriteText(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(bytes.size(), written);
}

std::string EnginePath() {
  std::string path;
  CGetQZTV32Path().GetEnginePath(path);
  return path;
}

class LauncherEngine : public LauncherSiteTest {
 protected:
  void SetUp() override {
    LauncherSiteTest::SetUp();
    KillProcessesNamed(kEngineName);
    PublishEngineUpdateSet(update_);
    SetEnvironmentVariableA("QZT_ENGINE_ARGS", kEngineArgs);
    CreateDirectoryA("C:\\Download", nullptr);
    CreateDirectoryA(kDownloadFolder, nullptr);
  }
  void TearDown() override {
    LauncherSiteTest::TearDown();
    KillProcessesNamed(kEngineName);
    SetEnvironmentVariableA("QZT_ENGINE_ARGS", nullptr);
    // The other launcher tests refuse the engine's update and expect the direct path.
    DeleteFileA(EnginePath().c_str());
  }
  bool Downloading() const { return launcher_->IsEnabled(IDC_STOP) && !launcher_->IsEnabled(IDC_START); }
};

TEST_F(LauncherEngine, AnEarlierDownloadsPartIsFoundAndTheAnswerKeepsItOrFetchesTheFileAgain) {
  const std::string game = RandomBytes(3 * 1024 * 1024, 3);
  const size_t kept = 1024 * 1024 + 4096;
  const std::string path = std::string("/QNOnline/kr/Live/FullClient/") + "game.pak";
  const struct {
    const char* name;
    int button;
    bool resumed;
  } cases[] = {{"yes resumes", IDC_RESUME_YES, true}, {"no starts over", IDC_RESUME_NO, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PublishFiles(cdn_, {{"game.pak", game}});
    WriteText(std::string(kDownloadFolder) + "game.pak", game.substr(0, kept));
    StartReady();
    const size_t sentBefore = cdn_.BodyBytesSent(path);
    launcher_->Press(IDC_START);
    HWND question = launcher_->WaitDialog(IDC_RESUME_TEXT);
    ASSERT_TRUE(question) << "no resume question";
    EXPECT_EQ("Quenthera 클라이언트를 다운 받습니다.", WindowProbe::TextAnsi(GetDlgItem(question, IDC_RESUME_TEXT)));
    EXPECT_TRUE(Downloading());
    WindowProbe::Press(question, c.button);
    ASSERT_TRUE(WaitCompleted());
    EXPECT_TRUE(FileText(std::string(kDownloadFolder) + "game.pak") == game);
    const size_t fetched = cdn_.BodyBytesSent(path) - sentBefore;
    if (c.resumed) {
      EXPECT_LE(fetched, game.size() - kept + 16) << "the part on disk was kept";
    } else {
      EXPECT_GE(fetched, game.size()) << "the whole file came again";
    }
    launcher_->Kill();
    KillProcessesNamed(kEngineName);
    RemoveDownloads();
  }
}

TEST_F(LauncherEngine, ALostNetworkAndItsReturnAreToldWhileTheDownloadGoesOn) {
  const uint16_t port = RefusingPort();
  SiteFile slow{RandomBytes(4 * 1024 * 1024, 4)};
  slow.piece = 16384;
  slow.pauseMs = 40;
  auto files = std::make_unique<FileSite>(port);
  files->Put("/game.pak", slow);
  PublishList(cdn_, {files->Url("/game.pak")});
  StartReady();
  launcher_->Press(IDC_START);
  // The engine's first range beyond its one-byte probe: the transfer is under way.
  auto transferring = [&] {
    for (const std::string& range : files->Ranges("/game.pak"))
      if (!range.empty() && range != "bytes=0-0") return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(transferring, kLauncherWaitMs)) << "no transfer";

  files.reset();  // every mirror gone
  EXPECT_EQ(kNetworkDown, launcher_->Answer(IDOK));
  EXPECT_TRUE(Downloading()) << "the job waits for the network";
  files = std::make_unique<FileSite>(port);
  files->Put("/game.pak", slow);
  EXPECT_EQ(kNetworkBack, launcher_->Answer(IDOK));
  EXPECT_TRUE(Downloading());
  ASSERT_TRUE(WaitFor([&] { return launcher_->IsEnabled(IDC_RUN); }, 3 * kLauncherWaitMs));
  EXPECT_TRUE(FileText(std::string(kDownloadFolder) + "game.pak") == slow.content);
}

// A scripted engine takes the place of the real one (moved to another port): the job's
// events, events of a job that is not the window's, and a result with a file missing.
TEST_F(LauncherEngine, EventsOfAnotherJobAreIgnoredAndAResultWithAFileMissingLeavesRunOff) {
  const uint16_t realEnginePort = RefusingPort();
  SetEnvironmentVariableA("QZT_ENGINE_ARGS", (std::string(kEngineArgs) + " --port=" + std::to_string(realEnginePort)).c_str());
  ScriptedServer engine(SOMAXCONN, kEnginePort);
  auto gate = std::make_shared<PeerGate>();
  const JobHandle windowJob = 1;  // the first job of the launcher's process
  const uint32_t engineJob = 7;
  const std::string first = std::string(kDownloadFolder) + "setup.exe";
  auto frame = [](uint16_t command, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes = nwBuildFramedMessage(kEngineCategory, command, payload.data(),
                                                      static_cast<uint32_t>(payload.size()));
    return std::string(bytes.begin(), bytes.end());
  };
  engine.AddConnection(
      {Peer::Wait(gate),
       Peer::Send(frame(ENGINE_JOB_ACCEPTED, nwEncodeJobAccepted({windowJob, engineJob, 2, 2000})) +
                  frame(ENGINE_FILE_COMPLETED, nwEncodeFileCompleted({engineJob, first, "", FileUrl("setup.exe")})) +
                  frame(ENGINE_JOB_FINISHED, nwEncodeJobFinished({engineJob, 1, 0}))),
       Peer::Stall()});
  PublishFiles(cdn_, {{"setup.exe", std::string(1000, 's')}, {"data.bin", std::string(1000, 'd')}});
  StartReady();
  launcher_->Press(IDC_START);
  ASSERT_TRUE(WaitFor([&] { return Downloading(); }, kLauncherWaitMs));

  HWND window = launcher_->MainWindow();
  const int events[] = {EV_JOB_DONE, EV_JOB_STATUS, EV_FILE_DONE, EV_RESUME_QUERY, EV_JOB_PROGRESS, EV_JOB_SIZE};
  for (int code : events) PostMessageA(window, WM_DOWNLOADLIB_EVENT, code, static_cast<LPARAM>(windowJob + 76));
  // Handled in order: had any of them shown something, it would come before this question.
  launcher_->Press(IDC_STOP);
  EXPECT_EQ("다운로드를 중지하겠습니까?", launcher_->Answer(IDNO));
  EXPECT_TRUE(Downloading());
  EXPECT_EQ("[1/2]setup.exe", launcher_->Label(IDC_CURRENT_FILE));
  EXPECT_FALSE(launcher_->IsEnabled(IDC_RUN));

  gate->Open();
  EXPECT_EQ(kJobFailed, launcher_->Answer(IDOK)) << "one file of two: told";
  ASSERT_TRUE(WaitIdle()) << "Ready again, to start once more";
  EXPECT_FALSE(launcher_->IsEnabled(IDC_RUN)) << "never Run with a file missing";
}

}  // namespace
