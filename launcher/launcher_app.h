// CQZTDownloaderApp: the launcher program. It makes sure that one launcher runs per file
// list, then runs the main window as a modal dialog; the program ends with it.
#pragma once
#include <windows.h>

#include <string>

#include "framework/command_line_info.h"
#include "framework/win_app.h"

// The launcher takes no arguments: whatever is given is accepted and ignored.
class CCommandLineInfoParser : public CCommandLineInfo {
 public:
  void ParseParam(const char*, BOOL, BOOL) override {}
};

// "QZTDownloadV3::<file-list URL>", cut to 260 characters.
std::string InstanceMutexName(const std::string& fileListUrl);

// What a CreateMutexA outcome says: another launcher runs when the mutex already
// existed, or when it exists but may not be opened (it belongs to an elevated launcher).
bool AnotherInstanceRuns(bool gotHandle, DWORD lastError);

class CQZTDownloaderApp : public CWinApp {
 public:
  CQZTDownloaderApp();

  BOOL InitInstance() override;

 private:
  // Tells the user and brings the running launcher's window forward.
  void ShowRunningInstance() const;

  CCommandLineInfoParser commandLine_;
  std::string moduleName_;
};
