// CQZTDownloaderDlg: the launcher's only window, a borderless skinned dialog that shows
// the download's progress and carries the user's commands. It owns the launcher's
// state: the file list, the one download job, the flags that say how far the launcher
// has come and the skin pictures. It talks to the download library through its call
// interface and reacts to the library's events (WM_DOWNLOADLIB_EVENT).
//
// States: Loading (collapsed while the file list, the size check and the skin arrive),
// Ready (skin applied, no job), Downloading (a job runs), Completed (every file is
// there, Run enabled), Installing (Run pressed).
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controls/scroll_image.h"
#include "controls/skin_button.h"
#include "controls/skin_progress.h"
#include "controls/skin_tooltip.h"
#include "controls/transparent_static.h"
#include "downloadlib/download_lib.h"
#include "framework/dialog.h"
#include "framework/font.h"
#include "framework/standard_controls.h"
#include "framework/text_string.h"
#include "launcher/agree_dialog.h"
#include "launcher/installer_choice.h"

constexpr UINT WM_UPDATE_VIEW = 0x2B11;
constexpr UINT WM_RUN_INSTALLER = WM_USER + 1;

class CQZTDownloaderDlg : public CDialog {
 public:
  // moduleName: the executable's base name, shown when the library cannot start.
  explicit CQZTDownloaderDlg(const CString& moduleName);
  ~CQZTDownloaderDlg() override;

  BOOL PreTranslateMessage(MSG* msg) override;

  // Start, Stop, Folder and Run as the current state allows them.
  void RefreshButtons();
  // Creates, fills and starts the download job (nothing after completion).
  void StartDownload();
  // Stops and releases the job (nothing after completion).
  void StopDownload();

  const CFont& NoticeFont() const { return noticeFont_; }
  // Enables Folder, Start, Stop and Close again (the agreement page was accepted).
  void EnableCommands();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Bound {
    int id;
    CString CQZTDownloaderDlg::*text;
  };

  // Window and commands (main_window.cpp).
  void CreateFonts();
  void OnStart();
  void OnStop();
  void OnRun();
  // Close, Escape and Enter: asks first while a job runs. systemClose: WM_CLOSE, which
  // ends through the default processing.
  bool ConfirmClose();
  void OnCloseCommand();
  void OnHighSpeedBox();
  void OnDestroy();
  void OnPaint();
  void OnEraseBackground(HDC dc);
  LRESULT OnCtlColor(HDC dc, HWND control);
  void OnLButtonDown(LPARAM point);
  void OnMouseMove(LPARAM point);
  void EndDrag();
  void OnVScroll(int code);
  void OnMouseWheel(WPARAM wParam);
  void ScrollNoticeTo(int position);
  void OnUpdateView();
  void ShowAgreementPage();
  int Ask(const char* text, UINT type);
  void PostUpdateView();
  void SetProgressPosition(int percent);
  void EnableControl(int id, bool enable);

  // The library's side (main_window_download.cpp).
  void OnLibraryEvent(int code, JobHandle handle);
  void OnDataDone();
  void OnFileListData(const unsigned char* bytes, int64_t size);
  void OnCheckDone();
  void OnDataFailed();
  void OnJobSize();
  void OnJobProgress();
  void OnFileDone();
  void OnJobDone();
  void OnJobStatus();
  void OnResumeQuery();
  void OnDownloadPathDenied();
  void RunDiskPrompt();
  bool FolderHasRoomFor(int64_t bytes) const;
  void Fatal(const char* text);
  // StartDownload's job: false (and no job) when the library refused any step.
  bool CreateAndStartJob(int highSpeed);
  int HighSpeedFlag() const;
  void ShowCurrentFile();

  // Folder (main_window_folder.cpp).
  void OnChooseFolder();

  // Skin (main_window_skin.cpp).
  void ApplySkin(const unsigned char* bytes, int64_t size);
  void LoadSkinPictures(const unsigned char* bytes, int64_t size);
  void LayoutControls();
  void SkinButtons();
  void SkinProgressBar();
  HBITMAP Picture(const char* name) const;

  // Completion (main_window_completion.cpp).
  void CompleteDownload(bool succeeded);
  void OnRunInstaller();

  // Controls.
  CSkinButton startButton_, stopButton_, runButton_, closeButton_, folderButton_, highSpeedBox_;
  CTransparentStatic labels_[10];
  CSkinProgress progress_;
  CScrollImage noticePicture_;
  CButton termsBox_;
  CScrollBar noticeScroll_;
  CStatic background_;
  CSkinToolTip toolTip_;
  CFont labelFont_;
  CFont noticeFont_;
  HICON icon_;

  // Bound label strings.
  CString currentFileText_, downloadedText_, totalText_, remainingText_, elapsedText_, speedText_, folderText_,
      percentText_, noticeText_;

  // Build constants.
  CString moduleName_;
  CString fileListUrl_;
  CString skinUrl_;
  CString gameKey_;
  CString publisher_;
  CString title_;
  CString engineChoice_;
  std::string engineFile_;

  std::vector<std::string> fileList_;
  int fileIndex_ = 0;
  int fileNumber_ = 1;
  JobHandle job_ = 0;
  InstallerChoice installer_;
  int64_t requiredBytes_ = 0;

  bool completed_ = false;
  bool installerStarted_ = false;
  bool fileListLoaded_ = false;
  bool skinApplied_ = false;
  bool diskChecked_ = false;
  bool diskPromptOpen_ = false;
  bool libraryRunning_ = false;
  bool dragging_ = false;
  POINT dragAnchor_{};
  bool agreementPending_ = false;
  int resumeAnswer_ = 1;
  int noticeScrollPos_ = 0;
  int windowHeight_ = 380;

  std::map<std::string, HBITMAP> skinImages_;
  HBITMAP noticeBitmap_ = nullptr;
  CAgreeHtmlDlg agreePage_;
};
