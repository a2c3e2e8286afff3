/*
 * Keeps one process-wide pointer to the most recently constructed CWinApp, which AfxGetApp,
 * AfxWinMain and AfxMessageBox read. AfxWinMain runs InitInstance once and then takes its exit
 * code from a WM_QUIT still in the queue.
 */
#include "framework/win_app.h"

#include <cstdlib>
#include <cstring>

#include "framework/command_line_info.h"
#include "framework/wnd.h"

namespace {

CWinApp* g_app = nullptr;

char* ExecutableBaseName() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  char name[_MAX_FNAME] = "";
  _splitpath(path, nullptr, nullptr, name, nullptr);
  return _strdup(name);
}

}  // namespace

CWinApp::CWinApp(const char* appName) {
  m_pszAppName = appName ? _strdup(appName) : ExecutableBaseName();
  // A later CWinApp replaces this one as the process's application, and the destructor clears the
  // pointer only while it still names this object.
  g_app = this;
}

CWinApp::~CWinApp() {
  free(const_cast<char*>(m_pszAppName));
  free(const_cast<char*>(m_pszRegistryKey));
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

void CWinApp::SetRegistryKey(const char* key) {
  free(const_cast<char*>(m_pszRegistryKey));
  m_pszRegistryKey = _strdup(key);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) { ParseCommandLineArgs(__argc, __argv, info); }

CWinApp* AfxGetApp() { return g_app; }

int AfxWinMain() {
  if (!g_app) return -1;
  g_app->InitInstance();
  MSG quit;
  return PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) ? static_cast<int>(quit.wParam) : 0;
}

int AfxMessageBox(const char* text, UINT type) {
  HWND owner = GetActiveWindow();
  CWnd* main = g_app ? g_app->m_pMainWnd : nullptr;
  // The main window's last active popup, such as an open modal dialog, owns the box so it appears
  // above it.
  if (main && main->m_hWnd) owner = GetLastActivePopup(main->m_hWnd);
  return MessageBoxA(owner, text, g_app ? g_app->m_pszAppName : nullptr, type);
}
