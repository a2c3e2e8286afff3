// CPlatFormDownloader: the direct downloader. For each job it first learns the sizes of
// all files (CFileSizeChecker), then downloads them one after the other (CPlatFormSession),
// turns the session's events into job notifications and progress, and reports what it
// transferred to the agent server (CPlatFormReporter) when the job finishes or stops.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "downloadlib/download_lib.h"
#include "downloadlib/job_downloader.h"
#include "transfer/file_size_checker.h"
#include "transfer/platform_reporter.h"
#include "transfer/platform_session.h"

class CPlatFormDownloader : public CJobDownloader,
                            public IPlatFormSessionEventListener,
                            public ICheckerEventListener {
 public:
  // One job being worked on.
  struct TransferRecord {
    std::unique_ptr<CFileSizeChecker> checker;
    std::unique_ptr<CPlatFormSession> session;
    CJob* job = nullptr;
    int64_t totalBytes = 0;
    int64_t bytesPresent = 0;  // on disk before this run moved a byte
    int32_t fileCount = 0;
    int32_t filesCompleted = 0;
    int64_t startTime = 0;
  };

  // reporter: where transfers are reported (the downloader owns it).
  CPlatFormDownloader(CJobManager* owner, CPlatFormReporter* reporter);
  ~CPlatFormDownloader() override;

  int StartDownload(CJob* job) override;
  void StopDownload(CJob* job) override;
  void CheckNetwork(CJob* job) override { CheckNetworkConnection(job); }

  void OnAllFilesDone(void* ctx) override;
  void OnSessionFailed(void* ctx, const char* url) override;
  void OnFileDone(void* ctx, const SessionFileEntry* entry) override;
  void OnProgress(void* ctx) override;
  void OnFileOpened(const char* localPath, void* ctx) override;
  void OnSessionError(void* ctx, int code, const char* url) override;
  void OnSizeCheckDone(void* ctx, const SizeTotals* totals) override;
  void OnSizeCheckFailed(void* ctx, int code, const char* urlText) override;

  const TransferRecord* RecordOf(const CJob* job) const;

 private:
  std::vector<std::unique_ptr<TransferRecord>>::iterator Find(const TransferRecord* record);
  // The job of a record, when this downloader still holds it.
  CJob* HeldJob(const TransferRecord* record) const;
  void SendReport(const TransferRecord& record);
  void UpdateProgress(TransferRecord& record);
  // Removes the record and deletes its checker and session (listeners cleared first).
  void FreeRecord(TransferRecord* record);

  std::vector<std::unique_ptr<TransferRecord>> records_;
  std::unique_ptr<CPlatFormReporter> reporter_;
};

// JobProgress of a direct transfer, from its totals and the session's state. now is
// in seconds, as the start time.
JobProgress ComputeDirectProgress(const CPlatFormDownloader::TransferRecord& record, int64_t sessionBytes,
                                  const SessionFileEntry* current, int64_t now);
