/*
 * Starts the launcher. InitInstance sets up the common controls, OLE and the registry key, then
 * creates a named mutex derived from the file-list URL. A second launcher for the same list only
 * tells the user and brings the first one forward. Otherwise the main dialog runs modally, and
 * InitInstance returns FALSE in every case, so the program ends with the dialog.
 */
#include "launcher/launcher_app.h"

#include <commctrl.h>

#include <cstdlib>

#include "framework/ole_init.h"
#include "launcher/cdn_host.h"
#include "launcher/file_list_url.h"
#include "launcher/main_window.h"

namespace {

constexpr char kGameTitle[] = "Quenthera";
// The mutex name is cut to this many characters.
constexpr size_t kMaxMutexName = 260;

std::string ModuleBaseName() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  char name[_MAX_FNAME] = "";
  // Keeps only the base name without its extension; if GetModuleFileNameA fails, the name is
  // empty.
  _splitpath(path, nullptr, nullptr, name, nullptr);
  return name;
}

}  // namespace

std::string InstanceMutexName(const std::string& fileListUrl) {
  // The cut applies to the whole name, prefix included, so only the first 245 characters of the
  // URL take part.
  return ("QZTDownloadV3::" + fileListUrl).substr(0, kMaxMutexName);
}

bool AnotherInstanceRuns(bool gotHandle, DWORD lastError) {
  // With a handle, ERROR_ALREADY_EXISTS means an existing mutex was opened; without one, only a
  // denied access counts as another launcher.
  if (gotHandle) return lastError == ERROR_ALREADY_EXISTS;
  return lastError == ERROR_ACCESS_DENIED;
}

CQZTDownloaderApp::CQZTDownloaderApp() = default;

BOOL CQZTDownloaderApp::InitInstance() {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&classes);
  CWinApp::InitInstance();
  // The folder dialog and the skin's picture loading need OLE on this thread.
  AfxOleInit();
  SetRegistryKey("Velmor Inc.");
  ParseCommandLine(commandLine_);
  moduleName_ = ModuleBaseName();

  // The handle stays open for the life of the process.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, InstanceMutexName(FileListUrl(kCdnBaseUrl)).c_str());
  if (AnotherInstanceRuns(mutex != nullptr, GetLastError())) {
    ShowRunningInstance();
    return FALSE;
  }

  CQZTDownloaderDlg dialog{CString(moduleName_)};
  m_pMainWnd = &dialog;
  // The old application name is freed and replaced with a heap copy of the game title.
  free(const_cast<char*>(m_pszAppName));
  m_pszAppName = _strdup(kGameTitle);
  dialog.DoModal();
  // The dialog is a local object that ends with this function, so the main-window pointer is
  // cleared before returning.
  m_pMainWnd = nullptr;
  return FALSE;
}

void CQZTDownloaderApp::ShowRunningInstance() const {
  // Whatever the box answers, this launcher ends: two launchers must never share a list.
  MessageBoxA(nullptr, "이미 다운로드가 진행 중 입니다.", kGameTitle, MB_OK);
  // Looks for a top-level window titled "<module base name> - <game title>"; when none is found,
  // only the message box was shown.
  std::string title = moduleName_ + " - " + kGameTitle;
  HWND running = FindWindowA(nullptr, title.c_str());
  if (!running) return;
  if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
  SetForegroundWindow(running);
}
