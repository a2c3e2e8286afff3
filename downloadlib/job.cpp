/*
 * Holds one job's file list and the queues the window drains. Each downloader notification stores
 * a record (a pending size, a result, a completed-file entry or a status) and posts
 * WM_DOWNLOADLIB_EVENT with the job handle; the window's calls then take or pop that record. Files
 * are matched by local path in lower ASCII case.
 */
#include "downloadlib/job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "transfer/ascii_case.h"

namespace {

void CopyCut(char* dest, size_t capacity, const char* src) {
  // A null source becomes an empty string, and snprintf cuts longer text while always terminating
  // it.
  std::snprintf(dest, capacity, "%s", src ? src : "");
}

}  // namespace

CJob::CJob(JobHandle handle, const char* name, HWND window) : handle_(handle), window_(window) {
  CopyCut(name_, sizeof name_, name);
}

CJob::~CJob() = default;

bool CJob::HasFile(const std::string& folder, const std::string& fileName) const {
  std::string wanted = LowerAscii(folder + fileName);
  return std::any_of(files_.begin(), files_.end(),
                     [&](const JobFileEntry& f) { return LowerAscii(f.LocalPath()) == wanted; });
}

void CJob::AddFile(const std::string& urls, const std::string& folder, const std::string& fileName) {
  JobFileEntry entry;
  entry.urls = urls;
  entry.folder = folder;
  entry.fileName = fileName;
  CopyCut(entry.jobName, sizeof entry.jobName, name_);
  files_.push_back(entry);
  folder_ = folder;
}

void CJob::Post(int event) const {
  // Without a window the event is dropped, but its record stays queued.
  if (window_) PostMessageA(window_, WM_DOWNLOADLIB_EVENT, event, static_cast<LPARAM>(handle_));
}

void CJob::NotifySize(int32_t count, int64_t totalBytes) {
  // Size is stored only while the job runs and before any bytes are counted. A second report
  // replaces a first one that was not yet taken.
  if (state_ != JOB_RUNNING || progress_.bytesDone != 0) return;
  pendingSize_.reset(new JobSizeInfo{count, totalBytes});
  Post(EV_JOB_SIZE);
}

void CJob::NotifyFileDone(const char* localPath, const char* alternativePath, const char* url) {
  std::string wanted = LowerAscii(localPath ? localPath : "");
  auto entry = std::find_if(files_.begin(), files_.end(),
                            [&](const JobFileEntry& f) { return LowerAscii(f.LocalPath()) == wanted; });
  // Unknown paths and files already marked 2 are ignored, so a duplicate completion posts nothing.
  if (entry == files_.end() || entry->completionState == 2) return;
  entry->completionState = 2;
  ++completionSequence_;
  FileDoneEntry done{};
  done.fileCount = progress_.fileCount;
  done.sequence = completionSequence_;
  // The text is "url,path", showing the alternative path when it is not empty.
  const char* shownPath = (alternativePath && *alternativePath) ? alternativePath : localPath;
  std::snprintf(done.text, sizeof done.text, "%s,%s", url ? url : "", shownPath);
  completed_.push_back(done);
  Post(EV_FILE_DONE);
}

void CJob::NotifyStatus(int32_t code, const char* text) {
  bool hasText = text && *text;
  statuses_.push_back({code, hasText ? text : "", hasText});
  Post(EV_JOB_STATUS);
}

void CJob::NotifyDone(int32_t filesCompleted) {
  // A running job with bytes done gets one last progress event before the done event.
  if (state_ == JOB_RUNNING && progress_.bytesDone != 0) Post(EV_JOB_PROGRESS);
  state_ = JOB_COMPLETED;
  pendingResult_.reset(new JobResult{FileCount(), filesCompleted});
  Post(EV_JOB_DONE);
}

void CJob::NotifyResumeQuery() { Post(EV_RESUME_QUERY); }

void CJob::UpdateProgress(const JobProgress& record) {
  progress_ = record;
  progress_.fileName[kProgressNameChars - 1] = '\0';
}

void CJob::PostProgress() { Post(EV_JOB_PROGRESS); }

void CJob::MarkOpenedFileDone(const std::string& path) {
  for (auto& opened : openedFiles_)
    if (opened.first == path) opened.second = true;
}

bool CJob::TakeSizeInfo(JobSizeInfo* out) {
  if (!pendingSize_) return false;
  *out = *pendingSize_;
  pendingSize_.reset();
  return true;
}

bool CJob::TakeResult(JobResult* out) {
  if (!pendingResult_) return false;
  *out = *pendingResult_;
  pendingResult_.reset();
  return true;
}

bool CJob::PopCompletedFile(FileDoneEntry* out) {
  if (completed_.empty()) return false;
  *out = completed_.front();
  completed_.pop_front();
  return true;
}

int CJob::StatusLength() const {
  if (statuses_.empty() || !statuses_.front().hasText) return 0;
  // The length counts the terminator so callers can size their buffer; it is 0 when the front
  // status has no text.
  return static_cast<int>(statuses_.front().text.size()) + 1;
}

void CJob::PopStatus(JobStatus* out) {
  if (statuses_.empty()) {
    out->code = DL_OK;
    return;
  }
  const StatusEntry& s = statuses_.front();
  out->code = s.code;
  // Copies the text plus its terminator, so the caller's buffer must hold StatusLength bytes. The
  // status is popped whether or not text was copied.
  if (out->text && s.hasText) std::memcpy(out->text, s.text.c_str(), s.text.size() + 1);
  statuses_.pop_front();
}
