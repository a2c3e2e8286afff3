/*
 * Runs the test build of the launcher as a child process and drives its window from outside. Start
 * fills process_, which every other method reads: the window, box and dialog lookups are filtered
 * by its process id, and Kill ends the process and resets it. Label, IsEnabled and Press find the
 * main window again on each call, so they keep working after it is recreated. Each wait polls a
 * condition through WaitFor until it holds or the time runs out.
 */
#include "tests/launcher/launcher_driver.h"

#include <vector>

LauncherDriver::~LauncherDriver() { Kill(); }

std::string LauncherDriver::ExecutablePath() const {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // Keeps the path up to and including its last backslash, so the build folder is looked for
  // beside the test program.
  folder.resize(folder.rfind('\\') + 1);
  return folder + build_ + "\\Brumar.exe";
}

bool LauncherDriver::Start() {
  std::string command = "\"" + ExecutablePath() + "\"";
  // CreateProcessA takes a writable command line, so the quoted path is copied into a buffer that
  // ends in its terminator.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_) !=
         FALSE;
}

int LauncherDriver::WaitForExit(unsigned ms) {
  // -1 covers both a process that was never started and one still running when the wait ends.
  if (!process_.hProcess || WaitForSingleObject(process_.hProcess, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return static_cast<int>(code);
}

bool LauncherDriver::Running() const {
  return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

HWND LauncherDriver::MainWindow() const { return WindowProbe::FindTopLevel(kLauncherTitle, process_.dwProcessId); }

bool LauncherDriver::WaitReady(unsigned ms) {
  return WaitFor(
      [&] {
        HWND main = MainWindow();
        RECT r{};
        if (!main || !IsWindowVisible(main) || !GetWindowRect(main, &r)) return false;
        // The skinned window is taken as ready once it is 640 pixels wide and the label with id
        // 1020 has text.
        return r.right - r.left == 640 && !Label(1020).empty();
      },
      ms);
}

std::string LauncherDriver::Label(int id) const { return WindowProbe::TextAnsi(WindowProbe::Control(MainWindow(), id)); }

bool LauncherDriver::IsEnabled(int id) const { return WindowProbe::Enabled(WindowProbe::Control(MainWindow(), id)); }

bool LauncherDriver::WaitLabel(int id, const std::string& text, unsigned ms) {
  return WaitFor([&] { return Label(id) == text; }, ms);
}

void LauncherDriver::Press(int id) const { WindowProbe::Press(MainWindow(), id); }

HWND LauncherDriver::WaitBox(unsigned ms, const char* caption) const {
  HWND box = nullptr;
  // The lambda stores each lookup, so box is still null when the wait times out.
  WaitFor([&] { return (box = WindowProbe::FindBox(caption, process_.dwProcessId)) != nullptr; }, ms);
  return box;
}

std::string LauncherDriver::BoxText(HWND box) { return WindowProbe::TextAnsi(WindowProbe::BoxMessage(box)); }

std::string LauncherDriver::Answer(int button, unsigned ms, const char* caption) const {
  HWND box = WaitBox(ms, caption);
  // A readable text instead of an empty one, so a test's text check fails with a clear message.
  if (!box) return "(no message box)";
  std::string text = BoxText(box);
  WindowProbe::Press(box, button);
  // The box is gone before the next one is looked for.
  WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, ms);
  return text;
}

HWND LauncherDriver::WaitDialog(int controlId, unsigned ms) const {
  HWND dialog = nullptr;
  WaitFor([&] { return (dialog = WindowProbe::FindDialogWith(controlId, process_.dwProcessId)) != nullptr; }, ms);
  return dialog;
}

HWND LauncherDriver::WaitFolderDialog(unsigned ms) const { return WaitDialog(kFolderStatusTextId, ms); }

void LauncherDriver::Kill() {
  if (Running()) {
    // Ends the process with exit code 1, then waits up to five seconds for it to be gone before
    // the handles are closed.
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 5000);
  }
  if (process_.hProcess) CloseHandle(process_.hProcess);
  if (process_.hThread) CloseHandle(process_.hThread);
  // Clearing the handles lets Running, Kill and the destructor see that no process is left.
  process_ = PROCESS_INFORMATION{};
}
