// The main window's side of the conversation with the download library: the file
// list, the size check, the skin request, the job and every library event.
#include <memory>

#include "launcher/download_folder.h"
#include "launcher/file_list.h"
#include "launcher/installer_choice.h"
#include "launcher/main_window.h"
#include "launcher/progress_text.h"
#include "launcher/resource.h"
#include "launcher/resume_dialog.h"
#include "transfer/download_rules.h"

namespace {

constexpr char kListFailed[] = "파일 리스트 다운로드에 실패하였습니다.";
constexpr char kBadUrl[] = "잘못된 URL이 입력 되었습니다.";
constexpr char kSizeCheckFailed[] = "파일크기 확인 실패";
constexpr char kSkinRequestFailed[] = "스킨 다운로드 실패";
constexpr char kSkinFailed[] = "스킨파일 다운로드 실패";

CString Text(const std::string& text) { return CString(text); }

}  // namespace

// Data, size-check and folder events are handled whatever handle they carry; the startup runs file
// list, then size check, then skin, each started by the previous one's done event.
void CQZTDownloaderDlg::OnLibraryEvent(int code, JobHandle handle) {
  switch (code) {
    case EV_DATA_DONE: OnDataDone(); return;
    case EV_DATA_FAILED: OnDataFailed(); return;
    case EV_CHECK_DONE: OnCheckDone(); return;
    case EV_CHECK_FAILED: Fatal(kSizeCheckFailed); return;
    case EV_DOWNLOAD_PATH_DENIED: OnDownloadPathDenied(); return;
    default: break;
  }
  // Job events count only for the window's own job: a late event of a job already
  // released, or of none, is dropped.
  if (handle == 0 || handle != job_) return;
  switch (code) {
    case EV_JOB_SIZE: OnJobSize(); return;
    case EV_JOB_PROGRESS: OnJobProgress(); return;
    case EV_FILE_DONE: OnFileDone(); return;
    case EV_JOB_DONE: OnJobDone(); return;
    case EV_JOB_STATUS: OnJobStatus(); return;
    case EV_RESUME_QUERY: OnResumeQuery(); return;
    default: return;
  }
}

// The first data answer is the file list and the second, requested only from OnCheckDone, is the
// skin; once both flags are set further data is dropped.
void CQZTDownloaderDlg::OnDataDone() {
  DataBuffer data{};
  // A failed or impossible fetch becomes an empty buffer, which goes down the same path with null
  // bytes and size 0.
  if (!libraryRunning_ || GetDownloadedData(&data) != DL_OK) data = DataBuffer{};
  // The window owns the bytes from here on; the steps below only read them.
  std::unique_ptr<unsigned char[]> owned(data.bytes);
  if (!fileListLoaded_) {
    OnFileListData(owned.get(), data.size);
  } else if (!skinApplied_) {
    ApplySkin(owned.get(), data.size);
  }
}

void CQZTDownloaderDlg::OnFileListData(const unsigned char* bytes, int64_t size) {
  FileList list = ParseFileList(bytes, size);
  switch (list.error) {
    case FileListError::LineTooLong:
    case FileListError::BadName:
      Fatal(kBadUrl);
      return;
    case FileListError::Empty:
      Fatal(kListFailed);
      return;
    case FileListError::None:
      break;
  }
  // fileListLoaded_ is set before the checks are queued, so a later data failure is reported as a
  // skin failure, not a list failure.
  fileList_ = list.urls;
  fileListLoaded_ = true;
  // Every URL gets a size check; the first that cannot be added ends the launcher.
  for (const std::string& url : fileList_) {
    if (!libraryRunning_ || AddFileCheckUrl(url.c_str()) != DL_OK) {
      Fatal(kSizeCheckFailed);
      return;
    }
  }
  if (!libraryRunning_ || RunFileCheck() != DL_OK) Fatal(kSizeCheckFailed);
}

void CQZTDownloaderDlg::OnCheckDone() {
  int64_t total = 0;
  // If the total cannot be read it stays 0, shown as "0 Bytes" and later handed to the folder
  // dialog as the required space.
  if (libraryRunning_ && GetFileCheckTotal(&total) != DL_OK) total = 0;
  requiredBytes_ = total;
  totalText_ = Text(FormatSize(static_cast<double>(total)));
  PostUpdateView();
  // The skin is requested only now, so its EV_DATA_DONE arrives after fileListLoaded_ is set and
  // OnDataDone routes it to ApplySkin.
  if (!libraryRunning_ || DownloadData(skinUrl_) != DL_OK) Fatal(kSkinRequestFailed);
}

void CQZTDownloaderDlg::OnDataFailed() {
  if (!fileListLoaded_) {
    Fatal(kListFailed);
  } else if (!skinApplied_) {
    Fatal(kSkinFailed);
  }
}

// The message is modal and comes first; the job is released and the quit posted only after the
// user closes it.
void CQZTDownloaderDlg::Fatal(const char* text) {
  Ask(text, MB_OK);
  StopDownload();
  PostQuitMessage(0);
}

// engineChoice_ "1" gives 0; any other value, empty included, gives 1.
int CQZTDownloaderDlg::HighSpeedFlag() const { return engineChoice_ == "1" ? 0 : 1; }

void CQZTDownloaderDlg::StartDownload() {
  const int highSpeed = HighSpeedFlag();
  if (completed_) return;
  if (fileListUrl_.IsEmpty()) {
    Ask("다운로드 받을 수 있는 프로토콜이 존재 하지 않습니다", MB_OK);
    return;
  }
  // An existing job is left running; the call then only refreshes the buttons.
  if (!job_) {
    if (!CreateAndStartJob(highSpeed)) {
      CString text;
      text.Format("%s 다운로드를 시작하지 못했습니다.\n다운로드 폴더(%s)를 확인해 주십시요.", title_.GetString(),
                  folderText_.GetString());
      Ask(text, MB_OK);
      // On failure job_ stays 0 and the terms box is enabled again.
      EnableWindow(termsBox_.m_hWnd, TRUE);
    } else {
      percentText_ = "0%";
      SetProgressPosition(0);
      InvalidateRect(m_hWnd, nullptr, TRUE);
      SaveDownloadFolder(title_.Str(), folderText_.Str());
    }
  }
  RefreshButtons();
  PostUpdateView();
}

bool CQZTDownloaderDlg::CreateAndStartJob(int highSpeed) {
  if (!libraryRunning_) return false;
  SetClientName(gameKey_);
  JobHandle job = 0;
  if (CreateJob(&job, gameKey_) != DL_OK || job == 0) return false;
  bool added = SetJobEngineFlag(job) == DL_OK;
  // The loop stops at the first file the job refuses; added then stays false.
  for (size_t i = 0; added && i < fileList_.size(); ++i)
    added = AddJobFile(job, fileList_[i].c_str(), folderText_) == DL_OK;
  // Any failure after creation removes the job, so job_ is set only for a job that started with
  // every file.
  if (!added || StartJob(job, highSpeed) != DL_OK) {
    RemoveJob(job);
    return false;
  }
  job_ = job;
  return true;
}

void CQZTDownloaderDlg::StopDownload() {
  const int highSpeed = HighSpeedFlag();
  if (completed_) return;
  // The library is told to stop only while it runs; the handle and the counters are reset either
  // way, fileIndex_ to 0 and fileNumber_ to 1.
  if (job_) {
    if (libraryRunning_) {
      StopJob(job_, highSpeed);
      RemoveJob(job_);
    }
    job_ = 0;
    fileIndex_ = 0;
    fileNumber_ = 1;
  }
  EnableControl(IDC_STOP, false);
  EnableControl(IDC_START, true);
  speedText_ = Text(FormatSpeed(0));
  InvalidateRect(m_hWnd, nullptr, TRUE);
  RefreshButtons();
  PostUpdateView();
}

void CQZTDownloaderDlg::OnJobSize() {
  JobSizeInfo size{};
  GetJobSizeInfo(job_, &size);
  remainingText_ = Text(FormatDuration(0));
  // A new size means the free-space check runs again on the next progress event.
  diskChecked_ = false;
  PostUpdateView();
}

void CQZTDownloaderDlg::OnJobProgress() {
  JobProgress progress{};
  // A failed query shows a zeroed progress: "0%", "00:00:00", "0 Bytes" and "0 Bytes/Sec".
  if (GetJobProgress(job_, &progress) != DL_OK) progress = JobProgress{};
  SetProgressPosition(progress.percent);
  percentText_.Format("%d%%", progress.percent);
  remainingText_ = Text(FormatDuration(progress.remainingSeconds));
  elapsedText_ = Text(FormatDuration(progress.sampleClock));
  downloadedText_ = Text(FormatSize(static_cast<double>(static_cast<uint64_t>(progress.bytesDone))));
  totalText_ = Text(FormatSize(static_cast<double>(static_cast<uint64_t>(progress.totalBytes))));
  speedText_ = Text(FormatSpeed(progress.speed));
  UpdateData(FALSE);
  PostUpdateView();
  // The disk check runs once per size event, on the first progress after it; a failed query counts
  // as 0 remaining bytes.
  if (diskChecked_) return;
  int64_t remaining = 0;
  if (GetJobRemainingBytes(job_, &remaining) != DL_OK) remaining = 0;
  if (!FolderHasRoomFor(remaining)) RunDiskPrompt();
  diskChecked_ = true;
}

void CQZTDownloaderDlg::OnFileDone() {
  FileDoneEntry entry{};
  PopCompletedFile(job_, &entry);
  ++fileIndex_;
  ++fileNumber_;
  ShowCurrentFile();
  // The entry's text is matched against the URL list; a result not below the list size offers no
  // installer.
  size_t index = FinishedFileIndex(entry.text, fileList_);
  if (index < fileList_.size())
    installer_.Offer(index, fileList_.size(), folderText_.Str() + LocalFileNameOf(fileList_[index]));
}

void CQZTDownloaderDlg::OnJobDone() {
  JobResult result{};
  bool known = GetJobResult(job_, &result) == DL_OK;
  const int expected = static_cast<int>(fileList_.size());
  // Success needs both counts to equal the list size: with 3 URLs, 3 files of which 2 completed
  // goes the failure way.
  CompleteDownload(known && result.fileCount == expected && result.filesCompleted == expected);
}

void CQZTDownloaderDlg::OnJobStatus() {
  int length = 0;
  if (GetJobStatusLength(job_, &length) != DL_OK) length = 0;
  // A length below 1 gives no buffer, so the status is popped with a null text pointer.
  std::unique_ptr<char[]> text(length >= 1 ? new char[static_cast<size_t>(length)]() : nullptr);
  JobStatus status{DL_OK, text.get()};
  PopJobStatus(job_, &status);
  switch (status.code) {
    case JOB_STATUS_DISK_SHORT:
      RunDiskPrompt();
      break;
    case JOB_STATUS_NETWORK_DOWN:
      Ask("고객님 PC의 네트워크 상태가 좋지 않습니다.\n", MB_OK);
      break;
    case JOB_STATUS_NETWORK_BACK:
      Ask("고객님 PC의 네트워크가 복구 되었습니다.", MB_OK);
      break;
    case JOB_STATUS_FAILED: {
      CString message;
      message.Format("%s 다운로드를 실패 했습니다.\n잠시 후에 다시 시도해 주십시요.", title_.GetString());
      Ask(message, MB_OK);
      // A failed job goes nowhere: back to Ready, so that Start tries again.
      StopDownload();
      EnableWindow(termsBox_.m_hWnd, TRUE);
      break;
    }
    default:
      break;
  }
}

void CQZTDownloaderDlg::OnResumeQuery() {
  // After a disk check the job is told to resume without asking.
  if (diskChecked_) {
    AnswerResume(job_, 1);
    return;
  }
  CResumeDlg dialog(title_, this);
  dialog.DoModal();
  resumeAnswer_ = dialog.Answer();
  // The job may have gone while the question was open.
  if (job_) AnswerResume(job_, resumeAnswer_);
}

void CQZTDownloaderDlg::OnDownloadPathDenied() {
  if (!job_) return;
  // The job is released before the modal message, so its events no longer match job_ while the
  // message is open.
  StopDownload();
  CString text;
  text.Format("%s 다운로드를 시작하지 못했습니다.\n다운로드 폴더(%s)를 확인해 주십시요.", title_.GetString(),
              folderText_.GetString());
  Ask(text, MB_OK);
}

void CQZTDownloaderDlg::RunDiskPrompt() {
  // diskPromptOpen_ keeps a second prompt from opening while this one's modal message is up; both
  // OnJobProgress and OnJobStatus call here.
  if (!job_ || diskPromptOpen_) return;
  diskPromptOpen_ = true;
  int64_t remaining = 0;
  // The remaining size is read before StopDownload, which releases job_.
  if (GetJobRemainingBytes(job_, &remaining) != DL_OK) remaining = 0;
  StopDownload();
  for (;;) {
    CString text;
    text.Format("해당 디스크(%s)의 공간이 부족(%s) 합니다.", folderText_.GetString(),
                FormatSize(static_cast<double>(remaining)).c_str());
    // Cancel leaves the download stopped and clears diskChecked_, so the next progress checks
    // again.
    if (Ask(text, MB_RETRYCANCEL) != IDRETRY) {
      diskPromptOpen_ = false;
      diskChecked_ = false;
      return;
    }
    // Retry restarts only when the folder has room, otherwise the same message returns;
    // StartDownload creates a new job, since job_ is 0 after the stop.
    if (FolderHasRoomFor(remaining)) {
      StartDownload();
      diskPromptOpen_ = false;
      return;
    }
  }
}

bool CQZTDownloaderDlg::FolderHasRoomFor(int64_t bytes) const {
  return HasRoomFor(bytes, FreeBytesAt(folderText_.Str()));
}

void CQZTDownloaderDlg::ShowCurrentFile() {
  // Past the end of the list, after the last file, the label keeps its last text.
  if (fileIndex_ < static_cast<int>(fileList_.size())) currentFileText_ = Text(CurrentFileText(fileIndex_, fileList_));
  PostUpdateView();
}
