/*
 * Tests CWinApp and command-line parsing: the application name, taken from the executable or
 * given, the current-application pointer, the registry key, message box captions and AfxWinMain's
 * exit code. MessageBoxCloser uses a thread timer whose ticks are dispatched inside the message
 * box's own modal loop; it finds the box among the thread's windows, records its caption and
 * presses OK. QuittingApp returns FALSE from InitInstance after posting WM_QUIT when its code is
 * not negative. RecordingInfo logs each ParseParam call before the base class acts on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "framework/command_line_info.h"
#include "framework/win_app.h"

namespace {

// 50 ms times 100 looks gives the 5 s after which the closer stops searching and posts IDOK to the
// active window instead.
constexpr UINT kLookEveryMs = 50;
constexpr int kMaxLooks = 100;

// Finds the message box shown on this thread, reads its caption and closes it, looking
// every 50 ms from the box's own loop; after 5 s it closes whatever window is active.
class MessageBoxCloser {
 public:
  MessageBoxCloser() {
    // caption and looks_ are statics, so each closer resets them; a caption left by an earlier
    // test could otherwise satisfy the check.
    caption.clear();
    looks_ = 0;
    timer_ = SetTimer(nullptr, 0, kLookEveryMs, &MessageBoxCloser::Look);
  }
  ~MessageBoxCloser() { KillTimer(nullptr, timer_); }
  static std::string caption;

 private:
  static BOOL CALLBACK CloseIfBox(HWND hwnd, LPARAM) {
    char className[16] = "";
    GetClassNameA(hwnd, className, sizeof(className));
    // TRUE keeps enumerating: hidden windows, and windows whose class is not the standard dialog
    // class, are passed over.
    if (!IsWindowVisible(hwnd) || std::string(className) != "#32770") return TRUE;
    char text[128] = "";
    GetWindowTextA(hwnd, text, sizeof(text));
    caption = text;
    PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
    // FALSE stops the enumeration at the first box found, so one tick closes at most one box.
    return FALSE;
  }
  static void CALLBACK Look(HWND, UINT, UINT_PTR, DWORD) {
    if (++looks_ > kMaxLooks) {
      PostMessageA(GetActiveWindow(), WM_COMMAND, IDOK, 0);
      return;
    }
    EnumThreadWindows(GetCurrentThreadId(), &MessageBoxCloser::CloseIfBox, 0);
  }
  static int looks_;
  UINT_PTR timer_;
};

int MessageBoxCloser::looks_ = 0;
std::string MessageBoxCloser::caption;

class QuittingApp : public CWinApp {
 public:
  explicit QuittingApp(int code) : CWinApp("quitting"), code_(code) {}
  BOOL InitInstance() override {
    ran = true;
    if (code_ >= 0) PostQuitMessage(code_);
    return FALSE;
  }
  bool ran = false;

 private:
  int code_;
};

// Notes every argument it is handed.
class RecordingInfo : public CCommandLineInfo {
 public:
  std::vector<std::tuple<std::string, BOOL, BOOL>> params;
  void ParseParam(const char* param, BOOL flag, BOOL last) override {
    params.emplace_back(param, flag, last);
    CCommandLineInfo::ParseParam(param, flag, last);
  }
};

TEST(WinApp, IsNamedAfterItsExecutableUnlessNamed) {
  CWinApp unnamed;
  EXPECT_STREQ("framework_tests", unnamed.m_pszAppName);
  EXPECT_EQ(&unnamed, AfxGetApp());
  {
    CWinApp named("Quenthera");
    EXPECT_STREQ("Quenthera", named.m_pszAppName);
  }
  // Destroying named clears the current application, though unnamed was registered before it and
  // still exists.
  EXPECT_EQ(nullptr, AfxGetApp());
}

TEST(WinApp, KeepsItsRegistryKey) {
  CWinApp app("app");
  app.SetRegistryKey("Velmor Inc.");
  EXPECT_STREQ("Velmor Inc.", app.m_pszRegistryKey);
}

TEST(WinApp, MessageBoxesCarryTheApplicationName) {
  CWinApp app("Quenthera");
  MessageBoxCloser closer;
  EXPECT_EQ(IDOK, AfxMessageBox("text", MB_OK));
  EXPECT_EQ("Quenthera", MessageBoxCloser::caption);
}

TEST(WinApp, RunsInitInstanceAndEndsWithTheQuitCode) {
  {
    QuittingApp app(3);
    // With InitInstance returning FALSE the run ends at once; the posted quit code 3 becomes the
    // result, and with no quit posted the result is 0.
    EXPECT_EQ(3, AfxWinMain());
    EXPECT_TRUE(app.ran);
  }
  QuittingApp quiet(-1);
  EXPECT_EQ(0, AfxWinMain());
}

TEST(CommandLine, EveryArgumentIsHandedOnWithItsFlagAndLastMarks) {
  char prog[] = "prog.exe", file[] = "file.txt", dash[] = "-verbose", slash[] = "/x", second[] = "second";
  char* argv[] = {prog, file, dash, slash, second};
  RecordingInfo info;
  // A leading '-' or '/' is stripped and marks a flag, only the final argument is marked last, and
  // the non-flag file.txt becomes m_strFileName.
  ParseCommandLineArgs(5, argv, info);

  std::vector<std::tuple<std::string, BOOL, BOOL>> expected = {
      {"file.txt", FALSE, FALSE}, {"verbose", TRUE, FALSE}, {"x", TRUE, FALSE}, {"second", FALSE, TRUE}};
  EXPECT_EQ(expected, info.params);
  EXPECT_STREQ("file.txt", info.m_strFileName);
}

TEST(CommandLine, NoArgumentsNoCalls) {
  char prog[] = "prog.exe";
  char* argv[] = {prog};
  RecordingInfo info;
  ParseCommandLineArgs(1, argv, info);
  EXPECT_TRUE(info.params.empty());
  EXPECT_TRUE(info.m_strFileName.IsEmpty());
}

}  // namespace
