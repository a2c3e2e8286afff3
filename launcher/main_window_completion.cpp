// The end of the download: the window shows it complete and Run starts the installer.
#include "launcher/installer_launch.h"
#include "launcher/main_window.h"
#include "launcher/progress_text.h"
#include "launcher/resource.h"

namespace {

// Shown on the notice line once Run is pressed, while the installer launch waits in the message
// queue.
constexpr char kInstallNotice[] = "안내 : 다운로드 받은 파일을 검사하고 설치를 실행합니다.";

}  // namespace

void CQZTDownloaderDlg::CompleteDownload(bool succeeded) {
  // StopDownload returns at once when completed_ is set, so the job must be released here, before
  // the flag is raised below.
  StopDownload();
  if (!succeeded) {
    // Some file is missing: the user may start again, never run a partial installer.
    CString text;
    text.Format("%s 다운로드를 실패 했습니다.\n잠시 후에 다시 시도해 주십시요.", title_.GetString());
    Ask(text, MB_OK);
    EnableWindow(termsBox_.m_hWnd, TRUE);
    return;
  }
  // From here StopDownload and StartDownload do nothing and Folder stays off; Run is the only way
  // on.
  completed_ = true;
  remainingText_ = CString(FormatDuration(0));
  ShowWindow(GetDlgItem(m_hWnd, IDC_NOTICE_LINE), SW_HIDE);
  SetProgressPosition(100);
  percentText_.Format("%d%%", 100);
  EnableControl(IDC_RUN, true);
  EnableControl(IDC_START, false);
  EnableControl(IDC_STOP, false);
  EnableControl(IDC_FOLDER, false);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  PostUpdateView();
}

void CQZTDownloaderDlg::OnRun() {
  if (!completed_) Ask("다운로드가 완료되지 않았습니다.", MB_OK);
  // The flag stays set even if the launch fails, so a second click never starts a second
  // installer.
  if (installerStarted_) return;
  installerStarted_ = true;
  EnableControl(IDC_RUN, false);
  HWND notice = GetDlgItem(m_hWnd, IDC_NOTICE_LINE);
  SetWindowPos(notice, nullptr, 53, 265, 400, 14, SWP_NOZORDER);
  RECT area;
  GetClientRect(notice, &area);
  // The notice's client rectangle is turned into dialog coordinates, the ones RedrawWindow on
  // m_hWnd expects.
  MapWindowPoints(notice, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
  ShowWindow(notice, SW_SHOW);
  noticeText_ = kInstallNotice;
  SetWindowTextA(notice, noticeText_);
  // Repainting now, before the message below is posted, puts the notice on screen before
  // OnRunInstaller runs.
  RedrawWindow(m_hWnd, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PostMessageA(m_hWnd, WM_RUN_INSTALLER, 0, 0);
}

void CQZTDownloaderDlg::OnRunInstaller() {
  LaunchInstaller(installer_.Path(), title_);
  PostQuitMessage(0);
}
