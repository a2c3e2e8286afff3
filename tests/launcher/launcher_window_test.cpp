// The real Brumar.exe (its test build, whose servers are scripted peers on 127.0.0.1)
// driven from outside through its window: the loading sequence, the download, the
// installer start, every fatal loading text, the second instance and the confirmations.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "launcher/progress_text.h"
#include "launcher/resource.h"
#include "tests/launcher/launcher_driver.h"
#include "tests/launcher/launcher_servers.h"
#include "tests/support/scripted_server.h"
#include "tests/transfer/test_files.h"

namespace {

// One connection that reads the request, answers 200 with the body and then holds the socket open.
void ServeList(ScriptedServer& cdn, const std::string& body) {
  cdn.AddConnection({Peer::ReadRequest(), Peer::Send(Ok(body)), Peer::Stall()});
}
// Each connection answers one size probe with headers alone: a Content-Length of size and no body.
void ServeSizes(ScriptedServer& cdn, int count, size_t size) {
  for (int i = 0; i < count; ++i) cdn.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(size)), Peer::Stall()});
}
void ServeNotFound(ScriptedServer& cdn, int count) {
  for (int i = 0; i < count; ++i) cdn.AddConnection({Peer::ReadRequest(), Peer::Send(kNotFound), Peer::Stall()});
}
// The package is one the build made beside the tests, chosen by its file name.
void ServeSkin(ScriptedServer& cdn, const char* package = "skin.zip") {
  cdn.AddConnection({Peer::ReadRequest(), Peer::Send(Ok(SkinPackage(package))), Peer::Stall()});
}
// The engine cannot be had: its update server knows no manifest.
void RefuseEngine(ScriptedServer& update) {
  // Four connections, each sending a 404 and then closing.
  for (int i = 0; i < 4; ++i) update.AddConnection({Peer::ReadRequest(), Peer::Send(kNotFound), Peer::Close()});
}

// Each test gets fresh servers on the fixed CDN, update and agent ports that the test build of the
// launcher connects to; the agent server is given no script.
class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptying the folder first keeps a file of an earlier run from turning the download into a
    // resume.
    RemoveDownloads();
    RefuseEngine(update_);
  }
  void TearDown() override {
    // The launcher is killed before the folder is emptied, so it no longer holds files in it.
    launcher_.Kill();
    RemoveDownloads();
  }

  // This member hides the free function of the same name, so code that needs the free function
  // writes ::ServeSizes.
  void ServeSizes(int count, size_t size) { ::ServeSizes(cdn_, count, size); }
  // List, sizes and skin of files that all have the given size.
  void ServeLoading(const std::vector<std::string>& names, size_t size) {
    // Each url ends in CR LF; the connections are queued as the list, one size probe per file,
    // then the skin.
    std::string list;
    for (const std::string& name : names) list += FileUrl(name) + "\r\n";
    ServeList(cdn_, list);
    ::ServeSizes(cdn_, static_cast<int>(names.size()), size);
    ServeSkin(cdn_);
  }
  void StartReady() {
    ASSERT_TRUE(launcher_.Start());
    ASSERT_TRUE(launcher_.WaitReady()) << "the skinned window did not come up";
  }

  ScriptedServer cdn_{SOMAXCONN, QZT_TEST_CDN_PORT};
  ScriptedServer update_{SOMAXCONN, QZT_TEST_UPDATE_PORT};
  ScriptedServer agent_{SOMAXCONN, QZT_TEST_AGENT_PORT};
  LauncherDriver launcher_;
};

TEST_F(LauncherWindow, LoadingEndsReadyWithTheLabelsTheTotalSizeAndTheDefaultFolder) {
  // 3.5 MiB = 3670016 bytes per file; two files make 7 MiB, shown as "7.00 MB".
  const size_t kSize = 3 * 1024 * 1024 + 512 * 1024;
  ServeLoading({"setup.exe", "data.bin"}, kSize);
  StartReady();
  // The request line is the first received text up to its first CR.
  EXPECT_EQ(std::string("GET ") + kListPath + " HTTP/1.1", cdn_.Received(0).substr(0, cdn_.Received(0).find('\r')));
  EXPECT_EQ("[1/2]setup.exe", launcher_.Label(IDC_CURRENT_FILE));
  EXPECT_EQ("7.00 MB", launcher_.Label(IDC_TOTAL_SIZE));
  EXPECT_EQ("00:00:00", launcher_.Label(IDC_ELAPSED_TIME));
  EXPECT_EQ("00:00:00", launcher_.Label(IDC_REMAINING_TIME));
  EXPECT_EQ("0 Bytes", launcher_.Label(IDC_DOWNLOADED_SIZE));
  EXPECT_EQ("0 Bytes/Sec", launcher_.Label(IDC_SPEED));
  EXPECT_EQ("0%", launcher_.Label(IDC_PERCENT));
  EXPECT_EQ(kDownloadFolder, launcher_.Label(IDC_FOLDER_TEXT));
  EXPECT_TRUE(launcher_.IsEnabled(IDC_START));
  EXPECT_TRUE(launcher_.IsEnabled(IDC_FOLDER));
  EXPECT_FALSE(launcher_.IsEnabled(IDC_RUN));
  RECT r{};
  GetWindowRect(launcher_.MainWindow(), &r);
  EXPECT_EQ(380, r.bottom - r.top);

  // Stop is pressed while there is no job; Close right after must still end the launcher with exit
  // code 0.
  launcher_.Press(IDC_STOP);  // no job: nothing happens
  launcher_.Press(IDC_CLOSE);
  EXPECT_EQ(0, launcher_.WaitForExit()) << "Close without a job ends the launcher at once";
}

TEST_F(LauncherWindow, ADownloadCompletesAndRunStartsTheInstallerAndEndsTheLauncher) {
  // The installer is a real program from the test program folder, so Run can start it; the data
  // file gets the same length.
  const std::string installer = FileText(TestProgramFolder() + "stand_in_installer.exe");
  ASSERT_FALSE(installer.empty());
  std::string data(installer.size(), 'd');
  // Loading uses the list, two probes and the skin; the download then takes two more probes and
  // the two bodies, sent in 65536-byte pieces.
  ServeLoading({"setup.exe", "data.bin"}, installer.size());
  ServeSizes(2, installer.size());
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Ok(installer), 65536, 300), Peer::Stall()});
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Ok(data), 65536, 300), Peer::Stall()});
  StartReady();

  launcher_.Press(IDC_START);
  // Completion enables Run before it turns Start (just enabled by the stop) off again, and
  // the labels follow on the next view update: wait for the whole Completed state.
  ASSERT_TRUE(WaitFor(
      [&] {
        return launcher_.IsEnabled(IDC_RUN) && !launcher_.IsEnabled(IDC_START) && !launcher_.IsEnabled(IDC_STOP) &&
               !launcher_.IsEnabled(IDC_FOLDER);
      },
      kLauncherWaitMs))
      << "no completion";
  EXPECT_TRUE(launcher_.WaitLabel(IDC_PERCENT, "100%")) << launcher_.Label(IDC_PERCENT);
  EXPECT_EQ("00:00:00", launcher_.Label(IDC_REMAINING_TIME));
  // Both files have the installer's length, so the total read is twice that length.
  EXPECT_EQ(FormatSize(2.0 * installer.size()), launcher_.Label(IDC_DOWNLOADED_SIZE));
  EXPECT_EQ("[2/2]data.bin", launcher_.Label(IDC_CURRENT_FILE)) << "the last file stays shown";
  EXPECT_EQ(installer, FileText(std::string(kDownloadFolder) + "setup.exe"));

  char saved[MAX_PATH] = "";
  DWORD size = sizeof saved;
  // The completed download saves its folder in the registry under HKEY_LOCAL_MACHINE, and the
  // value must hold the default folder.
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmor Inc.\\DownloadPath", "Quenthera",
                                        RRF_RT_REG_SZ, nullptr, saved, &size));
  EXPECT_STREQ(kDownloadFolder, saved);

  launcher_.Press(IDC_RUN);
  EXPECT_EQ(0, launcher_.WaitForExit()) << "the launcher ends once the installer started";
  // The program started by Run is expected to leave "setup.exe.ran" in the download folder, which
  // shows that the downloaded copy is the one that ran.
  EXPECT_TRUE(WaitFor([&] { return GetFileAttributesA((std::string(kDownloadFolder) + "setup.exe.ran").c_str()) !=
                                   INVALID_FILE_ATTRIBUTES; },
                      kLauncherWaitMs))
      << "the downloaded installer ran";
}

TEST(LauncherFatal, EveryLoadingFailureShowsItsTextAndEndsTheLauncher) {
  const std::string tooLong = "http://127.0.0.1/" + std::string(1024 - 17, 'a');
  const std::string prefix = FileUrl("");
  // This is the longest line allowed, 1023 bytes, so the list passes and the case fails only at
  // the skin.
  const std::string longest = FileUrl(std::string(1023 - prefix.size() - 4, 'b') + ".bin");
  ASSERT_EQ(1023u, longest.size());
  const struct {
    const char* name;
    std::string list;  // empty: the list itself is not found
    int sizes;         // size probes answered 200; -1: every probe answers 404
    const char* expected;
  } cases[] = {
      {"list not found", "", 0, "파일 리스트 다운로드에 실패하였습니다."},
      {"empty list", "\r\n\n", 0, "파일 리스트 다운로드에 실패하였습니다."},
      {"1024-byte line", tooLong + "\n", 0, "잘못된 URL이 입력 되었습니다."},
      {"device name", FileUrl("setup.exe") + "\n" + FileUrl("COM1") + "\n", 0, "잘못된 URL이 입력 되었습니다."},
      {"folder name", FileUrl("sub/") + "\n", 0, "잘못된 URL이 입력 되었습니다."},
      {"same name twice", FileUrl("a/Setup.exe") + "\n" + FileUrl("b/setup.EXE") + "\n", 0,
       "잘못된 URL이 입력 되었습니다."},
      {"size check fails", FileUrl("setup.exe") + "\n", -1, "파일크기 확인 실패"},
      {"skin not found", longest + "\n", 1, "스킨파일 다운로드 실패"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The servers are created inside the loop body, so each case's servers are destroyed at its
    // end, before the next case makes its own on the same ports.
    ScriptedServer cdn(SOMAXCONN, QZT_TEST_CDN_PORT);
    ScriptedServer update(SOMAXCONN, QZT_TEST_UPDATE_PORT);
    RefuseEngine(update);
    if (c.list.empty()) {
      ServeNotFound(cdn, 1);
    } else {
      ServeList(cdn, c.list);
    }
    // For -1, three probes answer 404; every case then queues a 404 for the skin, whether or not
    // loading gets that far.
    if (c.sizes < 0) ServeNotFound(cdn, 3);
    if (c.sizes > 0) ServeSizes(cdn, c.sizes, 1000);
    ServeNotFound(cdn, 1);  // the skin
    LauncherDriver launcher;
    ASSERT_TRUE(launcher.Start());
    // Answer presses OK on the message box and returns the box's text.
    EXPECT_EQ(c.expected, launcher.Answer(IDOK));
    EXPECT_EQ(0, launcher.WaitForExit());
  }
}

TEST_F(LauncherWindow, ASecondLauncherForTheSameListTellsTheUserAndEnds) {
  ServeLoading({"setup.exe"}, 1000);
  StartReady();
  LauncherDriver second;
  ASSERT_TRUE(second.Start());
  EXPECT_EQ("이미 다운로드가 진행 중 입니다.", second.Answer(IDOK));
  EXPECT_EQ(0, second.WaitForExit());
  EXPECT_TRUE(launcher_.Running()) << "the first launcher goes on";
  // The three connections are the first launcher's list, its size probe and its skin.
  EXPECT_EQ(3, cdn_.Accepted()) << "the second one asked the CDN for nothing";
}

TEST_F(LauncherWindow, StopAndCloseAskFirstWhileADownloadRuns) {
  const size_t kSize = 8 * 1024 * 1024;
  ServeLoading({"big.bin"}, kSize);
  for (int run = 0; run < 2; ++run) {
    // Each of the two runs gets a size probe and a body that stops after 65536 of its 8388608
    // bytes and then stalls, so the download never finishes on its own.
    ServeSizes(1, kSize);
    cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(kSize) + std::string(65536, 'x')), Peer::Stall()});
  }
  StartReady();
  launcher_.Press(IDC_START);
  // The window changes its buttons one after another: wait for the whole Downloading state.
  ASSERT_TRUE(WaitFor(
      [&] {
        return launcher_.IsEnabled(IDC_STOP) && !launcher_.IsEnabled(IDC_START) && !launcher_.IsEnabled(IDC_FOLDER);
      },
      kLauncherWaitMs));

  launcher_.Press(IDC_STOP);
  // Answer returns the question's text, so each press is checked to have asked before it is
  // answered.
  EXPECT_EQ("다운로드를 중지하겠습니까?", launcher_.Answer(IDNO));
  EXPECT_TRUE(launcher_.IsEnabled(IDC_STOP)) << "No keeps the download";
  launcher_.Press(IDC_STOP);
  EXPECT_EQ("다운로드를 중지하겠습니까?", launcher_.Answer(IDYES));
  ASSERT_TRUE(WaitFor([&] { return launcher_.IsEnabled(IDC_START) && !launcher_.IsEnabled(IDC_STOP); },
                      kLauncherWaitMs));
  // The labels follow on the window's next view update.
  EXPECT_TRUE(WaitFor([&] { return launcher_.Label(IDC_SPEED) == "0 Bytes/Sec"; }, kLauncherWaitMs))
      << launcher_.Label(IDC_SPEED);

  // This second Start uses the second probe and body queued above.
  launcher_.Press(IDC_START);
  ASSERT_TRUE(WaitFor([&] { return launcher_.IsEnabled(IDC_STOP); }, kLauncherWaitMs));
  const char* question = "창을 닫으시면 Quenthera의 다운로드가 중지됩니다.\n지금 창을 닫으시겠습니까?";
  // Enter goes the Close way and asks as well.
  PostMessageA(launcher_.MainWindow(), WM_COMMAND, IDOK, 0);
  EXPECT_EQ(question, launcher_.Answer(IDNO));
  // The Close button asks the same question, and No leaves the download running.
  launcher_.Press(IDC_CLOSE);
  EXPECT_EQ(question, launcher_.Answer(IDNO));
  EXPECT_TRUE(launcher_.Running());
  EXPECT_TRUE(launcher_.IsEnabled(IDC_STOP));
  // WM_CLOSE, the window's own close, asks as well, and Yes ends the launcher with exit code 0.
  PostMessageA(launcher_.MainWindow(), WM_CLOSE, 0, 0);
  EXPECT_EQ(question, launcher_.Answer(IDYES));
  EXPECT_EQ(0, launcher_.WaitForExit());
}

TEST_F(LauncherWindow, ADownloadThatCannotWriteItsFolderIsToldAndTheWindowReturnsToReady) {
  // Makes sure the parent exists and removes an empty folder left by an earlier run, so a plain
  // file can take the folder's name.
  CreateDirectoryA("C:\\Download", nullptr);
  RemoveDirectoryA("C:\\Download\\Quenthera");
  // With a file named like the download folder, no folder can be made or written there.
  HANDLE blocker = CreateFileA("C:\\Download\\Quenthera", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, blocker);
  CloseHandle(blocker);
  ServeLoading({"setup.exe"}, 1000);
  ServeSizes(1, 1000);
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Ok(std::string(1000, 's'))), Peer::Stall()});
  StartReady();
  launcher_.Press(IDC_START);
  // Refused when the job is made, or failed when its file is written: either way told.
  std::string text = launcher_.Answer(IDOK);
  EXPECT_TRUE(text.find("다운로드를 시작하지 못했습니다.") != std::string::npos ||
              text.find("다운로드를 실패 했습니다.") != std::string::npos)
      << text;
  ASSERT_TRUE(WaitFor([&] { return launcher_.IsEnabled(IDC_START); }, kLauncherWaitMs));
  EXPECT_FALSE(launcher_.IsEnabled(IDC_STOP)) << "never Downloading without a job";
  EXPECT_FALSE(launcher_.IsEnabled(IDC_RUN));
}

TEST_F(LauncherWindow, OnlyTheKnownPicturesOfASkinAreUnpackedAndAButtonMissingOneKeepsNoImages) {
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  // The skin folder of this name inside the temp folder, the way SkinFolder builds it.
  const std::string folder = std::string(temp) + "quenthera\\";
  // Files of an earlier run are removed and one picture is made read-only before loading, so what
  // the launcher writes now can be told apart from what was there before.
  DeleteFileA((folder + "readme.txt").c_str());
  DeleteFileA((folder + "btn_stop_di.jpg").c_str());
  SetFileAttributesA((folder + "bk_main.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
  ServeList(cdn_, FileUrl("setup.exe") + "\n");
  ServeSizes(1, 1000);
  ServeSkin(cdn_, "skin_odd.zip");
  StartReady();
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "btn_start.jpg").c_str()));
  EXPECT_FALSE(GetFileAttributesA((folder + "bk_main.jpg").c_str()) & FILE_ATTRIBUTE_READONLY)
      << "a read-only picture of an earlier run is overwritten";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "readme.txt").c_str())) << "not a known picture";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "btn_stop_di.jpg").c_str()));
  RECT start{}, stop{};
  GetWindowRect(GetDlgItem(launcher_.MainWindow(), IDC_START), &start);
  GetWindowRect(GetDlgItem(launcher_.MainWindow(), IDC_STOP), &stop);
  // The Start button takes the width of its picture.
  EXPECT_EQ(80, start.right - start.left) << "sized to its 80 x 30 picture";
  EXPECT_NE(80, stop.right - stop.left) << "Stop lacks a picture: no images, no sizing";
}

}  // namespace
