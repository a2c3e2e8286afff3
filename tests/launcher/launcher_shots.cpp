// Drives the test build of Brumar.exe through Ready, the folder dialog, Downloading (with
// the Stop question up) and Completed for the screenshot script, against scripted servers on
// 127.0.0.1. At each state it creates "<folder>\<state>.up" and waits, at most a minute,
// for the script to answer with "<folder>\<state>.taken".
// Usage: launcher_shots.exe FOLDER
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "launcher/resource.h"
#include "tests/launcher/launcher_driver.h"
#include "tests/support/scripted_server.h"

namespace {

// Folder named on the command line that the screenshot script watches; Shot writes its markers
// here and looks for the answers here.
std::string g_folder;

// Any file or folder counts as present; a path GetFileAttributesA cannot read counts as absent.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Returns false when "<state>.taken" has not appeared within 60000 ms, and each caller then ends
// the run with a failure.
bool Shot(const char* state) {
  std::string up = g_folder + "\\" + state + ".up";
  // The temporary stream creates or truncates the marker and closes it at the end of this
  // statement, so the file is complete before the wait begins.
  std::ofstream(up).put('\n');
  return WaitFor([&] { return Exists(g_folder + "\\" + state + ".taken"); }, 60000);
}

std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Cuts the module path after its last backslash, so the name lands in the executable's own folder;
// with no backslash, npos + 1 wraps to 0 and only the name remains.
std::string Beside(const std::string& name) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.rfind('\\') + 1) + name;
}

// Returns 1 so main can end with "return Fail(...)" and the script sees a nonzero exit code.
int Fail(const char* what) {
  std::fprintf(stderr, "launcher_shots: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: launcher_shots.exe FOLDER");
  g_folder = argv[1];
  // Declared before the servers, so it is destroyed after them.
  WinsockScope winsock;
  ScriptedServer cdn(SOMAXCONN, QZT_TEST_CDN_PORT);
  ScriptedServer update(SOMAXCONN, QZT_TEST_UPDATE_PORT);
  const std::string base = "http://127.0.0.1:" + std::to_string(QZT_TEST_CDN_PORT) + "/QNOnline/kr/Live/FullClient/";
  // 6 * 1024 * 1024 = 6291456 bytes, the size each probe reports and the length of the download
  // body.
  const size_t kSize = 6 * 1024 * 1024;
  // If the package cannot be opened, the string read below stays empty.
  std::ifstream skinFile(Beside("launcher_fixtures\\skin.zip"), std::ios::binary);
  std::string skin((std::istreambuf_iterator<char>(skinFile)), std::istreambuf_iterator<char>());
  const std::string headers = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n";
  // The CDN's connections are queued in the order the launcher uses them here: the list naming one
  // file, its size probe, the skin package, a second probe before the download, and the download
  // itself; each stalls after sending.
  cdn.AddConnection({Peer::ReadRequest(), Peer::Send(Ok(base + "Quenthera_Setup.exe\r\n")), Peer::Stall()});
  cdn.AddConnection({Peer::ReadRequest(), Peer::Send(headers), Peer::Stall()});
  cdn.AddConnection({Peer::ReadRequest(), Peer::Send(Ok(skin)), Peer::Stall()});
  cdn.AddConnection({Peer::ReadRequest(), Peer::Send(headers), Peer::Stall()});
  // The body of 6291456 'q' bytes goes out in 65536-byte pieces, 96 of them, which keeps the job
  // in Downloading long enough for two shots.
  cdn.AddConnection({Peer::ReadRequest(), Peer::Send(headers + std::string(kSize, 'q'), 65536, 120), Peer::Stall()});
  // Each of the four update connections closes after reading its request and sends no answer.
  for (int i = 0; i < 4; ++i) update.AddConnection({Peer::ReadRequest(), Peer::Close()});

  // A file of an earlier run would make the download a resume.
  DeleteFileA("C:\\Download\\Quenthera\\Quenthera_Setup.exe");
  LauncherDriver launcher;
  if (!launcher.Start()) return Fail("the launcher did not start");
  if (!launcher.WaitReady()) return Fail("the launcher did not become ready");
  if (!Shot("ready")) return Fail("no ready shot");
  launcher.Press(IDC_FOLDER);
  HWND folderDialog = launcher.WaitFolderDialog();
  if (!folderDialog) return Fail("no folder dialog");
  if (!Shot("folder")) return Fail("no folder shot");
  // Cancel leaves the default folder in place for the download.
  WindowProbe::Press(folderDialog, IDCANCEL);
  if (!WaitFor([&] { return !IsWindow(folderDialog); }, 30000)) return Fail("the folder dialog stayed");
  launcher.Press(IDC_START);
  // A percent strictly between 0% and 100% shows that bytes are arriving.
  if (!WaitFor([&] { return launcher.Label(IDC_PERCENT) != "0%" && launcher.Label(IDC_PERCENT) != "100%"; }, 30000))
    return Fail("no progress");
  Sleep(1500);
  if (!Shot("downloading")) return Fail("no downloading shot");
  launcher.Press(IDC_STOP);
  if (!launcher.WaitBox()) return Fail("no Stop question");
  if (!Shot("message")) return Fail("no message shot");
  // No keeps the download, which then runs to its end and enables Run.
  launcher.Answer(IDNO);
  if (!WaitFor([&] { return launcher.IsEnabled(IDC_RUN); }, 60000)) return Fail("no completion");
  Sleep(500);
  if (!Shot("completed")) return Fail("no completed shot");
  launcher.Press(IDC_CLOSE);
  launcher.WaitForExit();
  return 0;
}
