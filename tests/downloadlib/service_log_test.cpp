/*
 * Tests how the engine paths are composed and how the service log is written. CreateDeploymentPath
 * and ComposeBaseFolder are checked for the folders and program names they build. The log is
 * checked for its asctime-style stamp, its CR CR LF ending, and whole lines when two threads write
 * at once. The fixture-started library shows that a start empties the log and writes Launch, and
 * that a denied folder and the stop are logged. Two start tests replace the socket window class so
 * that the network core fails or comes late; once that class is unregistered, a start succeeds
 * again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <thread>

#include "netcore/qos.h"
#include "tests/downloadlib/library_fixture.h"
#include "transfer/engine_paths.h"
#include "transfer/service_log.h"

namespace {

// Binary mode keeps the CR CR LF endings unchanged; a missing file gives an empty string.
std::string ReadLog() {
  std::ifstream in(ServiceLogPath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only deployment 12 yields an object, while 13 and 19 give null. The extra and manifest strings
// start as "x" so that their emptiness proves they were written.
TEST(EnginePaths, DeploymentTwelveAndUnknownIds) {
  EXPECT_EQ(nullptr, CreateDeploymentPath(13));
  EXPECT_EQ(nullptr, CreateDeploymentPath(19));
  std::unique_ptr<CGetPath> p(CreateDeploymentPath(12));
  ASSERT_NE(nullptr, p);
  std::string base, folder, exe, extra = "x", manifest = "x";
  p->GetBaseFolder(base);
  p->GetEngineFolder(folder);
  p->GetEnginePath(exe);
  p->GetExtraPath(extra);
  p->GetRuntimeManifestPath(manifest);
  EXPECT_EQ(base + "qztDownloadV32\\", folder);
  EXPECT_EQ(folder + "QZTDownloadV32.exe", exe);
  EXPECT_TRUE(base.size() > 8 && base.compare(base.size() - 7, 7, "Velmor\\") == 0) << base;
  EXPECT_EQ("", extra);
  EXPECT_EQ("", manifest);
}

TEST(EnginePaths, BaseFolderFallsBackToTheProgramFolder) {
  struct Case {
    const char* appData;
    const char* module;
    const char* expected;
  } cases[] = {
      {"C:\\Users\\me\\AppData\\Roaming", "C:\\x\\a.exe", "C:\\Users\\me\\AppData\\Roaming\\Velmor\\"},
      {"C:\\Data\\", "C:\\x\\a.exe", "C:\\Data\\Velmor\\"},
      {"", "C:\\Games\\launcher.exe", "C:\\Games\\Velmor\\"},
      {"", "launcher.exe", "Velmor\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ComposeBaseFolder(c.appData, c.module, "Velmor\\"));
}

TEST(ServiceLog, EntriesHaveTheCtimeStampAndEndInCrCrLf) {
  ResetServiceLog();
  EXPECT_EQ("", ReadLog());
  WriteServiceLog(kLogLaunch);
  WriteServiceLog("[WavedownLib] second");
  // Matches the bracketed asctime layout and the space after it: weekday, month, a day padded with
  // a space, the time and a four-digit year. Removing every match leaves only the messages.
  std::regex entry(R"(\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\] )");
  std::string log = ReadLog();
  std::string withoutStamps = std::regex_replace(log, entry, "");
  EXPECT_EQ("[WavedownLib] Launch\r\r\n[WavedownLib] second\r\r\n", withoutStamps) << log;
}

TEST(ServiceLog, WritersOnTwoThreadsLoseAndMixNoLine) {
  ResetServiceLog();
  const int kLines = 400;
  auto write = [](char who) {
    for (int i = 0; i < kLines; ++i) WriteServiceLogFormat("[WavedownLib] writer %c line %d", who, i);
  };
  std::thread a(write, 'a'), b(write, 'b');
  a.join();
  b.join();
  std::string log = ReadLog();
  // Each match must be one whole entry. Counting 800 matches whose lengths add up to the log's
  // size shows that no line was lost, cut or mixed into another.
  std::regex entry(R"(\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\] \[WavedownLib\] writer [ab] line \d+\r\r\n)");
  auto begin = std::sregex_iterator(log.begin(), log.end(), entry);
  size_t whole = 0, covered = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it, ++whole) covered += it->length();
  EXPECT_EQ(2u * kLines, whole);
  EXPECT_EQ(log.size(), covered) << "nothing but whole lines";
}

class LogOfTheLibrary : public LibraryTest {};

// SetUp has already started the library, so the absence of "Terminated" shows the start emptied
// whatever an earlier stop had logged.
TEST_F(LogOfTheLibrary, StartingResetsTheLogAndDeniedFoldersAreLogged) {
  std::string log = ReadLog();
  EXPECT_NE(std::string::npos, log.find("] [WavedownLib] Launch\r\r\n"));
  EXPECT_EQ(std::string::npos, log.find("Terminated")) << "emptied at the start";
  JobHandle h = NewJob({});
  // An empty folder is refused with DL_ERR_NO_FOLDER, and the refusal is logged.
  EXPECT_EQ(DL_ERR_NO_FOLDER, AddJobFile(h, "http://cdn/a", ""));
  EXPECT_NE(std::string::npos, ReadLog().find("] [WavedownLib] download path access failed\r\r\n"));
  StopDownloadLib();
  EXPECT_NE(std::string::npos, ReadLog().find("] [WavedownLib] Terminated\r\r\n"));
}

// The replacement class returns FALSE on WM_NCCREATE, so creating the socket window fails and the
// start returns DL_FAIL. The library still counts as started: a second start is refused and jobs
// fail until StopDownloadLib.
TEST(LibraryStart, FailsWhenTheNetworkCoreCannotStart) {
  TestDownloaderScope downloaders(false);  // no engine update against the real server
  HINSTANCE self = GetModuleHandleA(nullptr);
  UnregisterClassA(kSocketWindowClass, self);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_NCCREATE ? FALSE : DefWindowProcA(h, m, w, l);
  };
  wc.hInstance = self;
  wc.lpszClassName = kSocketWindowClass;
  ASSERT_NE(0, RegisterClassExA(&wc));
  EventWindow window;
  EXPECT_EQ(DL_FAIL, StartDownloadLib(window.Handle()));
  EXPECT_EQ(DL_ERR_ALREADY_STARTED, StartDownloadLib(window.Handle()));
  JobHandle h = 0;
  EXPECT_EQ(DL_FAIL, CreateJob(&h, "no network"));
  StopDownloadLib();
  UnregisterClassA(kSocketWindowClass, self);
  ASSERT_EQ(DL_OK, StartDownloadLib(window.Handle()));
  StopDownloadLib();
}

TEST(LibraryStart, AWorkerLaterThanTheStartWaitKeepsNothingPublished) {
  // The socket window's creation takes four seconds: the start stops waiting after three.
  HINSTANCE self = GetModuleHandleA(nullptr);
  UnregisterClassA(kSocketWindowClass, self);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // Sleeping 4000 ms here outlasts the start's three-second wait.
    if (m == WM_NCCREATE) Sleep(4000);
    return DefWindowProcA(h, m, w, l);
  };
  wc.hInstance = self;
  wc.lpszClassName = kSocketWindowClass;
  ASSERT_NE(0, RegisterClassExA(&wc));
  EventWindow window;
  EXPECT_EQ(DL_FAIL, StartDownloadLib(window.Handle()));
  // Three seconds of waiting plus 2500 ms passes the four-second window creation.
  Sleep(2500);  // the worker has finished building by now
  JobHandle h = 0;
  EXPECT_EQ(DL_FAIL, CreateJob(&h, "late")) << "the late job manager is not taken";
  // Even the start that timed out leaves the library marked as started until a stop.
  EXPECT_EQ(DL_ERR_ALREADY_STARTED, StartDownloadLib(window.Handle()));
  StopDownloadLib();
  UnregisterClassA(kSocketWindowClass, self);
  ASSERT_EQ(DL_OK, StartDownloadLib(window.Handle()));
  StopDownloadLib();
}

}  // namespace
