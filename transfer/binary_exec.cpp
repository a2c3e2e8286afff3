/*
 * Starts the engine through ShellExecuteExA and, when that fails, through CreateProcessA, choosing
 * the fallback by whether the error was ERROR_CANCELLED. The verb depends on g_elevatedStart,
 * which SetElevatedEngineStart sets atomically, and on the system being NT 6 or later. Run asks
 * the subclass for the path first. Each branch closes the process handle it got, and the fallback
 * branches block in WaitForInputIdle before logging success.
 */
#include "transfer/binary_exec.h"

#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <vector>

#include "transfer/engine_paths.h"
#include "transfer/service_log.h"

namespace {

// 1 allows "runas"; it is written only through InterlockedExchange and read in StartVerb.
volatile LONG g_elevatedStart = 0;

constexpr char kLogNoExecutable[] = "[WavedownLib] Run Binary (no executable file)";
constexpr char kLogFailure[] = "[WavedownLib] Execute Fail%d %s:%lu";
constexpr char kLogSuccess[] = "[WavedownLib] Execute Success%d";

// The numbers the log lines carry for each fallback step.
constexpr int kStepRefused = 1;
constexpr int kStepOpenAfterRefusal = 2;
constexpr int kStepCreateAfterRefusal = 3;
constexpr int kStepCreate = 4;

const char* StartVerb() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  bool hasElevation =
      GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 5;
  // Below NT 6, "runas" is never used, even when the flag is on.
  return hasElevation && g_elevatedStart == 1 ? "runas" : "open";
}

// The shell reports its own errors in a message box unless told not to; the start
// has fallbacks of its own and logs what failed, so no box may stop it.
bool ShellStart(const char* verb, const std::string& path, HANDLE* process, DWORD* error) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS asks for hProcess so a fallback can wait on it; hProcess may still be null,
  // which CloseProcess and WaitUntilIdle accept.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = path.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) {
    *error = GetLastError();
    return false;
  }
  *process = info.hProcess;
  return true;
}

bool CreateStart(const std::string& path, HANDLE* process, DWORD* error) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // CreateProcessA may write into its command line, so it gets a writable, null-terminated copy of
  // the path.
  std::vector<char> commandLine(path.begin(), path.end());
  commandLine.push_back('\0');
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    *error = GetLastError();
    return false;
  }
  // Only the process handle is handed back, so the thread handle is closed here.
  CloseHandle(started.hThread);
  *process = started.hProcess;
  return true;
}

void CloseProcess(HANDLE process) {
  if (process) CloseHandle(process);
}

void WaitUntilIdle(HANDLE process) {
  // With INFINITE, this returns only when the program first waits for input, or at once with an
  // error for a process without a GUI.
  if (process) WaitForInputIdle(process, INFINITE);
  CloseProcess(process);
}

void LogFailure(int step, const std::string& path, DWORD error) {
  WriteServiceLogFormat(kLogFailure, step, path.c_str(), static_cast<unsigned long>(error));
}

// CreateProcessA as the last step; the log lines carry the step's number.
bool CreateStartLogged(const std::string& path, int step) {
  HANDLE process = nullptr;
  DWORD error = 0;
  if (!CreateStart(path, &process, &error)) {
    LogFailure(step, path, error);
    return false;
  }
  WaitUntilIdle(process);
  WriteServiceLogFormat(kLogSuccess, step);
  return true;
}

// The user said no to elevation: a plain shell start, then CreateProcessA.
bool RunWithoutElevation(const std::string& path) {
  HANDLE process = nullptr;
  DWORD error = 0;
  if (ShellStart("open", path, &process, &error)) {
    WaitUntilIdle(process);
    WriteServiceLogFormat(kLogSuccess, kStepOpenAfterRefusal);
    return true;
  }
  LogFailure(kStepOpenAfterRefusal, path, error);
  return CreateStartLogged(path, kStepCreateAfterRefusal);
}

}  // namespace

void SetElevatedEngineStart(bool on) { InterlockedExchange(&g_elevatedStart, on ? 1 : 0); }

bool CBinaryExec::Run(const CGetPath* row) const {
  std::string path;
  if (!GetExecutablePath(row, &path)) {
    WriteServiceLog(kLogNoExecutable);
    return false;
  }
  HANDLE process = nullptr;
  DWORD error = 0;
  // A first-try success closes the handle without waiting, unlike every fallback.
  if (ShellStart(StartVerb(), path, &process, &error)) {
    CloseProcess(process);
    return true;
  }
  // ERROR_CANCELLED is the shell's result when the user declines the elevation prompt; any other
  // error goes straight to CreateProcessA as step 4.
  if (error != ERROR_CANCELLED) return CreateStartLogged(path, kStepCreate);
  LogFailure(kStepRefused, path, error);
  return RunWithoutElevation(path);
}

bool CQZTDownloadV3Execute::GetExecutablePath(const CGetPath* row, std::string* out) const {
  row->GetEnginePath(*out);
  // _access with mode 0 tests only existence, so a non-empty path to a missing file counts as no
  // executable.
  return !out->empty() && _access(out->c_str(), 0) == 0;
}
