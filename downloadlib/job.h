// CJob: one download order of the launcher, a named list of files that one
// downloader fetches as a whole, with its progress and the queues the window reads.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "downloadlib/download_lib.h"
#include "transfer/job_file_entry.h"

enum JobState : int32_t { JOB_IDLE = 0, JOB_RUNNING = 1, JOB_COMPLETED = 2 };

class CJob {
 public:
  CJob(JobHandle handle, const char* name, HWND window);
  virtual ~CJob();

  JobHandle Handle() const { return handle_; }
  const char* Name() const { return name_; }
  JobState State() const { return state_; }
  void SetState(JobState s) { state_ = s; }
  int32_t HighSpeed() const { return highSpeed_; }
  void SetHighSpeed(int32_t flag) { highSpeed_ = flag; }
  bool EngineFlag() const { return engineFlag_; }
  void SetEngineFlag() { engineFlag_ = true; }
  // The engine's own number for the job, learned when the engine accepts it.
  int32_t EngineJobId() const { return engineJobId_; }
  void SetEngineJobId(int32_t id) { engineJobId_ = id; }
  const std::string& Folder() const { return folder_; }
  const JobProgress& Progress() const { return progress_; }

  std::vector<JobFileEntry>& Files() { return files_; }
  int FileCount() const { return static_cast<int>(files_.size()); }
  // True when an entry already has this folder plus file name, in any letter case.
  bool HasFile(const std::string& folder, const std::string& fileName) const;
  void AddFile(const std::string& urls, const std::string& folder, const std::string& fileName);

  // Notifications from the downloaders: each stores its record and posts one event.
  void NotifySize(int32_t count, int64_t totalBytes);
  void NotifyFileDone(const char* localPath, const char* alternativePath, const char* url);
  void NotifyStatus(int32_t code, const char* text);
  void NotifyDone(int32_t filesCompleted);
  void NotifyResumeQuery();
  void UpdateProgress(const JobProgress& record);
  void PostProgress();

  // Files the direct download opened for this job, and whether each is done.
  void AddOpenedFile(const std::string& path) { openedFiles_.push_back({path, false}); }
  void MarkOpenedFileDone(const std::string& path);

  // Getters of the call interface. The Take/Pop ones leave out untouched when
  // nothing is pending and answer whether they filled it.
  bool TakeSizeInfo(JobSizeInfo* out);
  bool TakeResult(JobResult* out);
  bool PopCompletedFile(FileDoneEntry* out);
  int StatusLength() const;
  void PopStatus(JobStatus* out);

 private:
  struct StatusEntry {
    int32_t code;
    std::string text;
    bool hasText;
  };

  void Post(int event) const;

  JobHandle handle_;
  std::vector<JobFileEntry> files_;
  JobState state_ = JOB_IDLE;
  int32_t highSpeed_ = 1;
  JobProgress progress_{};
  char name_[kJobNameChars]{};
  HWND window_;
  std::unique_ptr<JobSizeInfo> pendingSize_;
  std::unique_ptr<JobResult> pendingResult_;
  std::deque<FileDoneEntry> completed_;
  std::deque<StatusEntry> statuses_;
  int32_t engineJobId_ = 0;
  int32_t completionSequence_ = 0;
  bool engineFlag_ = false;
  std::string folder_;
  std::vector<std::pair<std::string, bool>> openedFiles_;
};
