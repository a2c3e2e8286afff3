#include "tests/launcher/launcher_driver.h"

#include <vector>

namespace {

struct BoxSearch {
  DWORD processId;
  const char* caption;
  HWND found;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<BoxSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  char className[64] = "";
  GetClassNameA(hwnd, className, sizeof className);
  char caption[256] = "";
  GetWindowTextA(hwnd, caption, sizeof caption);
  if (owner == search->processId && std::string(className) == "#32770" && std::string(caption) == search->caption &&
      IsWindowVisible(hwnd) && GetDlgItem(hwnd, 0xFFFF)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

std::string TextOf(HWND hwnd) {
  char text[2048] = "";
  SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

}  // namespace

LauncherDriver::~LauncherDriver() { Kill(); }

std::string LauncherDriver::ExecutablePath() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  folder.resize(folder.rfind('\\') + 1);
  return folder + "launcher_bin\\Brumar.exe";
}

bool LauncherDriver::Start() {
  std::string command = "\"" + ExecutablePath() + "\"";
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_) !=
         FALSE;
}

int LauncherDriver::WaitForExit(unsigned ms) {
  if (!process_.hProcess || WaitForSingleObject(process_.hProcess, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return static_cast<int>(code);
}

bool LauncherDriver::Running() const {
  return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

HWND LauncherDriver::MainWindow() const {
  for (HWND hwnd = FindWindowA(nullptr, kLauncherTitle); hwnd;
       hwnd = FindWindowExA(nullptr, hwnd, nullptr, kLauncherTitle)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == process_.dwProcessId) return hwnd;
  }
  return nullptr;
}

bool LauncherDriver::WaitReady(unsigned ms) {
  return WaitFor(
      [&] {
        HWND main = MainWindow();
        RECT r{};
        if (!main || !IsWindowVisible(main) || !GetWindowRect(main, &r)) return false;
        return r.right - r.left == 640 && !Label(1020).empty();
      },
      ms);
}

std::string LauncherDriver::Label(int id) const {
  HWND main = MainWindow();
  HWND control = main ? GetDlgItem(main, id) : nullptr;
  return control ? TextOf(control) : std::string();
}

bool LauncherDriver::IsEnabled(int id) const {
  HWND main = MainWindow();
  HWND control = main ? GetDlgItem(main, id) : nullptr;
  return control && IsWindowEnabled(control);
}

bool LauncherDriver::WaitLabel(int id, const std::string& text, unsigned ms) {
  return WaitFor([&] { return Label(id) == text; }, ms);
}

void LauncherDriver::Press(int id) const {
  HWND main = MainWindow();
  if (main) PostMessageA(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(main, id)));
}

HWND LauncherDriver::WaitBox(unsigned ms, const char* caption) const {
  BoxSearch search{process_.dwProcessId, caption, nullptr};
  WaitFor(
      [&] {
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      ms);
  return search.found;
}

std::string LauncherDriver::BoxText(HWND box) { return TextOf(GetDlgItem(box, 0xFFFF)); }

std::string LauncherDriver::Answer(int button, unsigned ms, const char* caption) const {
  HWND box = WaitBox(ms, caption);
  if (!box) return "(no message box)";
  std::string text = BoxText(box);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  // The box is gone before the next one is looked for.
  WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, ms);
  return text;
}

void LauncherDriver::Kill() {
  if (Running()) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 5000);
  }
  if (process_.hProcess) CloseHandle(process_.hProcess);
  if (process_.hThread) CloseHandle(process_.hThread);
  process_ = PROCESS_INFORMATION{};
}
