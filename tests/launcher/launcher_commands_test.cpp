// The real Brumar.exe worked from outside on what a user does besides downloading: the
// agreement page of the build that shows it, dragging the window by its body, scrolling
// the notice picture; and how it ends: with an installer that never takes input, and
// with a library worker that no longer runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "launcher/installer_launch.h"
#include "launcher/resource.h"
#include "tests/launcher/launcher_driver.h"
#include "tests/launcher/launcher_servers.h"
#include "tests/support/processes.h"
#include "tests/transfer/test_files.h"

namespace {

constexpr int kNoticeScrollMax = 345;
constexpr char kInstallNotice[] = "안내 : 다운로드 받은 파일을 검사하고 설치를 실행합니다.";

class LauncherCommands : public LauncherSiteTest {
 protected:
  void SetUp() override {
    LauncherSiteTest::SetUp();
    PublishFiles(cdn_, {{"setup.exe", std::string(1000, 's')}, {"data.bin", RandomBytes(20000, 5)}});
  }
  void Post(UINT message, WPARAM wParam, LPARAM lParam) const {
    PostMessageA(launcher_->MainWindow(), message, wParam, lParam);
  }
  RECT WindowRect() const {
    RECT r{};
    GetWindowRect(launcher_->MainWindow(), &r);
    return r;
  }
  bool CommandsEnabled(bool enabled) const {
    for (int id : {IDC_FOLDER, IDC_START, IDC_STOP, IDC_CLOSE})
      if (launcher_->IsEnabled(id) != enabled) return false;
    return true;
  }
};

TEST_F(LauncherCommands, TheAgreementPageShowsItsTextSwallowsKeysAndAgreeGoesOnWhileExitCloses) {
  const struct {
    const char* name;
    WPARAM key;  // would agree (Enter) or close (Escape) if it got through
    int button;
    bool agreed;
  } cases[] = {{"agree", VK_ESCAPE, IDC_AGREE, true}, {"exit", VK_RETURN, IDC_AGREE_EXIT, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartReady(kAgreementBuild);
    HWND page = launcher_->WaitDialog(IDC_AGREE);
    ASSERT_TRUE(page) << "no agreement page";
    EXPECT_TRUE(WaitFor([&] { return CommandsEnabled(false); }, kLauncherWaitMs)) << "commands wait for the answer";
    EXPECT_EQ("상기 주의사항과 정보 수집에 동의합니다.", WindowProbe::TextAnsi(GetDlgItem(page, IDC_AGREE_CAPTION)));
    HWND text = FindWindowExA(page, nullptr, "Edit", nullptr);
    ASSERT_TRUE(text) << "the page's text in place of the browser";
    const std::string terms = WindowProbe::TextAnsi(text);
    EXPECT_NE(std::string::npos, terms.find("초고속 다운로드 프로그램 이용 안내")) << terms;
    EXPECT_NE(std::string::npos, terms.find("2. 수집하는 PC 정보")) << terms;
    EXPECT_EQ(std::string::npos, terms.find("동의안함")) << "the commented-out buttons are not text";

    // Posted before the button, so handled before it: a key that got through would have
    // agreed or closed already.
    PostMessageA(text, WM_KEYDOWN, c.key, 0);
    PostMessageA(page, WM_KEYDOWN, c.key, 0);
    WindowProbe::Press(page, c.button);
    if (!c.agreed) {
      EXPECT_EQ(0, launcher_->WaitForExit()) << "exit closes the launcher (no download to confirm)";
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(page) || !IsWindowVisible(page); }, kLauncherWaitMs));
    ASSERT_TRUE(WaitFor([&] { return CommandsEnabled(true); }, kLauncherWaitMs));
    EXPECT_TRUE(launcher_->Running());
    launcher_->Press(IDC_START);
    EXPECT_TRUE(WaitCompleted()) << "agreed: the download goes on";
    launcher_->Kill();
  }
}

TEST_F(LauncherCommands, MovingTheAgreementPageTakesTheWindowAlong) {
  StartReady(kAgreementBuild);
  HWND page = launcher_->WaitDialog(IDC_AGREE);
  ASSERT_TRUE(page);
  RECT pageRect{};
  GetWindowRect(page, &pageRect);
  SetWindowPos(page, nullptr, pageRect.left + 37, pageRect.top + 23, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  POINT client{0, 0};
  EXPECT_TRUE(WaitFor([&] {
    client = POINT{0, 0};
    ClientToScreen(page, &client);
    RECT moved{}, r = WindowRect();
    GetWindowRect(page, &moved);
    return moved.left == pageRect.left + 37 && r.left == client.x - 50 && r.top == client.y - 45;
  }, kLauncherWaitMs)) << "the window sits 50 px left of and 45 px above the page, at " << client.x << "," << client.y;
}

TEST_F(LauncherCommands, TheBodyDragsTheWindowUntilReleasedAndTheNoticeScrollsWithinItsRange) {
  StartReady();
  const RECT start = WindowRect();
  // The pointer follows the posted presses as a real drag's would, so that any move Wine
  // derives from its position lands on the anchor (posted messages come before input).
  SetCursorPos(start.left + 20, start.top + 20);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  Post(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 60));
  SetCursorPos(start.left + 50, start.top + 60);
  EXPECT_TRUE(WaitFor([&] {
    RECT r = WindowRect();
    return r.left == start.left + 30 && r.top == start.top + 40;
  }, kLauncherWaitMs)) << "dragged by the body";
  RECT moved = WindowRect();
  EXPECT_EQ(640, moved.right - moved.left);
  EXPECT_EQ(380, moved.bottom - moved.top);
  Post(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  Post(WM_MOUSEMOVE, 0, MAKELPARAM(90, 90));  // released: no drag
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  Post(WM_CANCELMODE, 0, 0);  // the capture is lost: the drag ends
  Post(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 90));

  // The scroll bar's range is 0 to 345; a line is 1, a page 8, a wheel notch 4. Each
  // step is handled after the ones before it, so a step that moved the window or the
  // position wrongly shows in the steps after it.
  HWND scroll = GetDlgItem(launcher_->MainWindow(), IDC_NOTICE_SCROLL);
  ASSERT_TRUE(scroll);
  auto wheel = [](int delta) { return MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))); };
  const struct {
    UINT message;
    WPARAM wParam;
    int position;
  } steps[] = {
      {WM_VSCROLL, SB_LINEDOWN, 1},   {WM_VSCROLL, SB_PAGEDOWN, 9},  {WM_VSCROLL, SB_LINEUP, 8},
      {WM_MOUSEWHEEL, wheel(-120), 12}, {WM_MOUSEWHEEL, wheel(120), 8}, {WM_MOUSEWHEEL, wheel(-60), 8},
      {WM_VSCROLL, SB_PAGEUP, 0},      {WM_VSCROLL, SB_LINEUP, 0},    {WM_MOUSEWHEEL, wheel(-12000), kNoticeScrollMax},
      {WM_VSCROLL, SB_LINEDOWN, kNoticeScrollMax},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.position);
    Post(step.message, step.wParam, step.message == WM_VSCROLL ? reinterpret_cast<LPARAM>(scroll) : 0);
    EXPECT_TRUE(WaitFor([&] { return SendMessageA(scroll, SBM_GETPOS, 0, 0) == step.position; }, kLauncherWaitMs))
        << SendMessageA(scroll, SBM_GETPOS, 0, 0);
  }
  RECT after = WindowRect();
  EXPECT_EQ(moved.left, after.left) << "no move after the release or the lost capture";
  EXPECT_EQ(moved.top, after.top);
}

TEST_F(LauncherCommands, RunEndsTheLauncherThoughTheInstallerNeverTakesInput) {
  const std::string busy = FileText(TestProgramFolder() + "busy_installer.exe");
  PublishFiles(cdn_, {{"setup.exe", busy}, {"data.bin", RandomBytes(20000, 6)}});
  StartReady();
  launcher_->Press(IDC_START);
  ASSERT_TRUE(WaitCompleted());
  launcher_->Press(IDC_RUN);
  EXPECT_TRUE(launcher_->WaitLabel(IDC_NOTICE_LINE, kInstallNotice));
  EXPECT_EQ(0, launcher_->WaitForExit()) << "the wait for the installer is bounded";
  EXPECT_TRUE(PathExists(std::string(kDownloadFolder) + "setup.exe.ran")) << "the installer was started";
  EXPECT_TRUE(ProcessRuns("setup.exe")) << "and still runs: the launcher did not wait for its end";
  KillProcessesNamed("setup.exe");
}

TEST(InstallerLaunch, ABusyInstallerIsLeftRunningAndItsHandleIsClosed) {
  const std::string installer = TestProgramFolder() + "busy_installer.exe";
  DWORD afterFirst = 0, afterSecond = 0;
  // The first start may leave the shell's own handles open; a handle per start would
  // show between the first and the second.
  ASSERT_TRUE(LaunchInstaller(installer, "Quenthera"));
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &afterFirst));
  ASSERT_TRUE(LaunchInstaller(installer, "Quenthera"));
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &afterSecond));
  EXPECT_EQ(afterFirst, afterSecond);
  EXPECT_TRUE(ProcessRuns("busy_installer.exe"));
  EXPECT_EQ(2, KillProcessesNamed("busy_installer.exe"));
  DeleteFileA((installer + ".ran").c_str());
}

// Every thread of the process but its first, which runs the window.
int SuspendAllButTheWindowThread(DWORD processId, DWORD windowThread) {
  int suspended = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != processId || entry.th32ThreadID == windowThread) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    if (SuspendThread(thread) != static_cast<DWORD>(-1)) ++suspended;
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return suspended;
}

TEST_F(LauncherCommands, TheWindowClosesAndTheLauncherEndsWhenTheLibraryWorkerNoLongerRuns) {
  StartReady();
  ASSERT_GE(SuspendAllButTheWindowThread(launcher_->ProcessId(), launcher_->ThreadId()), 1);
  launcher_->Press(IDC_CLOSE);
  EXPECT_EQ(0, launcher_->WaitForExit()) << "the worker is given up on; nothing waits for it";
}

}  // namespace
