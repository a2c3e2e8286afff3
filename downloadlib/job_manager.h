// CJobManager: registers the jobs, owns the downloaders and the library's services,
// and turns what they report into window events. Every public operation below that
// the call interface reaches runs with the library lock held.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "downloadlib/download_lib.h"
#include "downloadlib/job_listeners.h"
#include "netcore/ptr_list.h"
#include "netcore/smart_ptr.h"
#include "transfer/file_checker.h"

class CDataDownloadSession;
class CFileChecker;
class CJob;
class CJobDownloader;
class CNpn;
class cpCMutex;

class CJobManager : public IJobDownloadEventListener,
                    public IDataDownloadSessionEventListener,
                    public IFileCheckerEventListener {
 public:
  // Creates the downloaders at initialisation; replaced by tests to run the frame
  // with downloaders of their own. Either result may be null.
  struct DownloaderFactory {
    CJobDownloader* (*createDirect)(CJobManager* owner);
    CJobDownloader* (*createEngine)(CJobManager* owner);
  };
  static void SetDownloaderFactory(const DownloaderFactory* factory);

  // Built on the worker thread with the library lock held; starts the network core.
  explicit CJobManager(const vmSmartPtr& lock);
  ~CJobManager() override;

  bool NetworkStarted() const;
  cpCMutex* Lock() const;
  int Initialise(HWND window);

  int SetClientName(const char* name);
  int CreateJob(JobHandle* job, const char* name);
  int AddJobFile(JobHandle job, const char* url, const char* folder);
  int SetJobEngineFlag(JobHandle job);
  int StartJob(JobHandle job, int highSpeed);
  int StopJob(JobHandle job, int highSpeed);
  int RemoveJob(JobHandle job);
  int GetJobProgress(JobHandle job, JobProgress* out);
  int GetJobSizeInfo(JobHandle job, JobSizeInfo* out);
  int GetJobResult(JobHandle job, JobResult* out);
  int PopCompletedFile(JobHandle job, FileDoneEntry* out);
  int GetJobStatusLength(JobHandle job, int* length);
  int PopJobStatus(JobHandle job, JobStatus* out);
  int GetJobRemainingBytes(JobHandle job, int64_t* remaining);
  int AnswerResume(JobHandle job, int answer);
  int DownloadData(const char* url);
  int GetDownloadedData(DataBuffer* out);
  int AddFileCheckUrl(const char* url);
  int RunFileCheck();
  int GetFileCheckTotal(int64_t* total);

  CJob* FindJob(JobHandle handle) const;
  const std::string& ClientName() const { return clientName_; }
  HWND Window() const { return window_; }

  // IJobDownloadEventListener
  void OnEngineFileBegin(const char* url, int64_t size) override;
  void OnEngineFileProgress(int64_t bytesReceived) override;
  void OnEngineReady() override;
  void OnEngineFailed() override;
  void FallBackToDirect() override;
  void MoveJobToDirect(CJob* job) override;
  void OnPathDenied(int kind) override;
  // IDataDownloadSessionEventListener
  void OnDataDone(const unsigned char* bytes, int64_t size) override;
  void OnDataFailed(int code) override;
  // IFileCheckerEventListener
  void OnCheckDone(int64_t total) override;
  void OnCheckFailed(const char* url) override;
  void OnCheckAborted() override;

 private:
  void Post(int event, LPARAM lParam = 0) const;
  // The downloader the job is handed to: the engine's while it exists.
  CJobDownloader* ActiveDownloader() const;
  CJobDownloader* HolderOf(CJob* job) const;

  CJobDownloader* direct_ = nullptr;
  CJobDownloader* engine_ = nullptr;
  vmCPtrListOf<CJob> jobs_;
  vmSmartPtr lock_;
  HWND window_ = nullptr;
  std::string clientName_;
  std::unique_ptr<CDataDownloadSession> dataSession_;
  std::unique_ptr<CFileChecker> fileChecker_;
  std::unique_ptr<CNpn> npn_;
};
