// CWinApp stands for the program itself: one object per process, constructed before
// WinMain (usually as a global), whose InitInstance runs the program. The framework has
// no application message loop of its own: a program runs its main window as a modal
// dialog from InitInstance, and the program ends when InitInstance returns.
// AfxMessageBox shows a message box captioned with the application name.
#pragma once
#include <windows.h>

#include "framework/object.h"

class CCommandLineInfo;
class CWnd;

class CWinApp : public CObject {
 public:
  // Without a name the application is named after its executable, without folder and
  // extension.
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The base does nothing more and answers TRUE.
  virtual BOOL InitInstance();

  // The registry key under HKEY_CURRENT_USER\Software where the application's settings belong.
  void SetRegistryKey(const char* key);
  // Hands the process's command-line arguments to info.
  void ParseCommandLine(CCommandLineInfo& info);

  CWnd* m_pMainWnd = nullptr;
  // Both are malloc'ed copies that the application frees; a program may replace them
  // with copies of its own (free the old one first).
  const char* m_pszAppName = nullptr;
  const char* m_pszRegistryKey = nullptr;
};

// The process's application object, or null.
CWinApp* AfxGetApp();

// Runs the application object: what a program's WinMain calls. Answers the exit code of
// a WM_QUIT left in the queue, or 0.
int AfxWinMain();

// A message box owned by the application's active window and captioned with its name.
int AfxMessageBox(const char* text, UINT type = MB_OK);
