// The installer stand-in, served as the last ".exe" of the local CDN's file list. It
// checks the files downloaded beside it against the check list "QuentheraSetup.lst"
// (served with them) and shows a Korean install window. When the environment variable
// QZT_INSTALLER_RECORD names a file (a Windows path), it appends one line with the check's
// outcome to it and ends at once instead: that is how tests and the demo see it start.
#include <windows.h>

#include <cstdio>
#include <string>

#include "installer/install_check.h"
#include "installer/setup_window.h"

namespace {

constexpr char kCheckList[] = "QuentheraSetup.lst";
constexpr DWORD kListLimit = 1 << 20;

std::string ModulePath() {
  char path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

bool ReadSmallFile(const std::string& path, std::string* text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string data(kListLimit, '\0');
  DWORD read = 0;
  bool ok = ReadFile(file, &data[0], kListLimit, &read, nullptr) != 0;
  CloseHandle(file);
  data.resize(read);
  *text = data;
  return ok;
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool AppendLine(const char* path, const std::string& line) {
  FILE* f = std::fopen(path, "ab");
  if (!f) return false;
  bool ok = std::fputs((line + "\r\n").c_str(), f) >= 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  const std::string exe = ModulePath();
  const std::string folder = exe.substr(0, exe.find_last_of('\\') + 1);
  std::string list;
  bool listFound = ReadSmallFile(folder + kCheckList, &list);
  SetupCheck check = CheckDownload(listFound ? &list : nullptr,
                                   [&](const std::string& name) { return FileSize(folder + name); });

  char record[MAX_PATH * 4];
  DWORD n = GetEnvironmentVariableA("QZT_INSTALLER_RECORD", record, sizeof record);
  if (n > 0 && n < sizeof record) return AppendLine(record, FormatStartRecord(exe, check)) ? 0 : 1;
  return RunSetupWindow(instance, show, folder, check);
}
