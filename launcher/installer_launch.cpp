/*
 * Starts the downloaded installer through the shell, elevated on newer Windows, after checking
 * that the file exists and telling the user when it does not.
 */
#include "launcher/installer_launch.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "launcher/build_options.h"

const char* InstallerVerb() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  BOOL known = GetVersionExA(&version);
#pragma GCC diagnostic pop
  // Vista and later are NT with a major version of at least 6; if GetVersionExA fails, "open" is
  // used.
  return known && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 5 ? "runas" : "open";
}

bool LaunchInstaller(const std::string& path, const char* title) {
  if (path.empty()) {
    MessageBoxA(nullptr, "해당 경로(NULL)에 파일이 존재 하지 않습니다.", title, MB_OK);
    return false;
  }
  // Mode 0 of _access tests only that the file exists.
  if (_access(path.c_str(), 0) != 0) {
    // A path too long for the buffer is cut short by snprintf in the message.
    char text[1400];
    std::snprintf(text, sizeof text, "해당 경로(%s)에 파일이 존재 하지 않습니다.", path.c_str());
    MessageBoxA(nullptr, text, title, MB_OK);
    return false;
  }
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // This flag asks the shell for hProcess, which is then waited on and closed below.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = InstallerVerb();
  info.lpFile = path.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return false;
  // A process handle only comes with an executable; a hung installer must not keep the
  // launcher waiting.
  if (info.hProcess) {
    WaitForInputIdle(info.hProcess, kInstallerIdleWaitMs);
    CloseHandle(info.hProcess);
  }
  return true;
}
