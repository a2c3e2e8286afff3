/*
 * Runs each job in two phases, each with its own per-job TransferRecord. A CFileSizeChecker first
 * learns the sizes; OnSizeCheckDone then starts a CPlatFormSession over the job's files. Checker
 * and session call back with the record as context. The handlers use HeldJob to skip jobs the base
 * has let go. The record is freed when the job stops, fails its size check or completes. Before it
 * goes, the bytes each file received are reported through the reporter.
 */
#include "downloadlib/platform_downloader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "downloadlib/job.h"
#include "downloadlib/job_manager.h"
#include "netcore/cp_mutex.h"
#include "transfer/download_rules.h"

namespace {

int32_t Percent(int64_t done, int64_t total) {
  // Example: 250 of 1000 bytes gives 25. Zero or negative values on either side give 0.
  return (done > 0 && total > 0) ? static_cast<int32_t>(done * 100 / total) : 0;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

JobProgress ComputeDirectProgress(const CPlatFormDownloader::TransferRecord& record, int64_t sessionBytes,
                                  const SessionFileEntry* current, int64_t now) {
  JobProgress p{};
  p.totalBytes = record.totalBytes;
  p.bytesDone = sessionBytes;
  p.fileCount = record.fileCount;
  p.fileIndex = record.filesCompleted;
  p.percent = Percent(p.bytesDone, p.totalBytes);
  // Elapsed seconds since OnSizeCheckDone stamped startTime.
  p.sampleClock = now - record.startTime;
  bool moving = p.sampleClock > 0 && p.bytesDone >= record.bytesPresent;
  // Speed counts only bytes moved in this run. With 5,000,000 bytes done, 1,000,000 already on
  // disk and 100 seconds elapsed, it is 40,000 bytes/s. If the total is 9,000,000, the remaining
  // time is 4,000,000 / 40,000 = 100 seconds.
  int64_t speed = moving ? (p.bytesDone - record.bytesPresent) / p.sampleClock : 0;
  p.speed = static_cast<int32_t>(std::min<int64_t>(speed, INT32_MAX));
  // At zero speed the divisor becomes 1, so the remaining seconds equal the remaining bytes.
  p.remainingSeconds = (p.totalBytes - p.bytesDone) / (p.speed ? p.speed : 1);
  if (!current) return p;
  p.fileSize = current->size;
  p.fileBytesDone = current->onDisk;
  p.filePercent = Percent(p.fileBytesDone, p.fileSize);
  // Speed and remaining time of the current file are copied from the job's.
  p.fileSpeed = p.speed;
  p.fileRemainingSeconds = p.remainingSeconds;
  // A name longer than the field is cut off and always ends in a terminator.
  std::snprintf(p.fileName, sizeof p.fileName, "%s", current->fileName.c_str());
  return p;
}

CPlatFormDownloader::CPlatFormDownloader(CJobManager* owner, CPlatFormReporter* reporter)
    : CJobDownloader(owner), reporter_(reporter) {}

CPlatFormDownloader::~CPlatFormDownloader() {
  cpCLockGuard guard(Owner()->Lock());
  while (!records_.empty()) FreeRecord(records_.back().get());
  reporter_.reset();
}

const CPlatFormDownloader::TransferRecord* CPlatFormDownloader::RecordOf(const CJob* job) const {
  for (const auto& r : records_)
    if (r->job == job) return r.get();
  return nullptr;
}

std::vector<std::unique_ptr<CPlatFormDownloader::TransferRecord>>::iterator CPlatFormDownloader::Find(
    const TransferRecord* record) {
  return std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.get() == record; });
}

CJob* CPlatFormDownloader::HeldJob(const TransferRecord* record) const {
  return HoldsJob(record->job) ? record->job : nullptr;
}

int CPlatFormDownloader::StartDownload(CJob* job) {
  // A job gets at most one record; a second start for it fails.
  if (RecordOf(job)) return DL_FAIL;
  // A name that would leave the job's folder, or that Windows cannot create, is
  // refused before anything is fetched or written.
  for (const JobFileEntry& f : job->Files()) {
    if (IsSafeLocalFileName(f.fileName)) continue;
    job->NotifyStatus(JOB_STATUS_FAILED, f.urls.c_str());
    return DL_FAIL;
  }
  // Records are changed under the library lock; the size check begins at once, and its result
  // comes back through OnSizeCheckDone or OnSizeCheckFailed.
  cpCLockGuard guard(Owner()->Lock());
  records_.emplace_back(new TransferRecord);
  TransferRecord* record = records_.back().get();
  record->job = job;
  record->checker.reset(new CFileSizeChecker(this, record));
  record->checker->Check(job->Files());
  return DL_OK;
}

void CPlatFormDownloader::StopDownload(CJob* job) {
  cpCLockGuard guard(Owner()->Lock());
  TransferRecord* record = const_cast<TransferRecord*>(RecordOf(job));
  if (!record) return;
  SendReport(*record);
  // The report is sent from the record before FreeRecord destroys its session.
  FreeRecord(record);
}

void CPlatFormDownloader::FreeRecord(TransferRecord* record) {
  auto it = Find(record);
  if (it == records_.end()) return;
  // The record is first taken out of the list and its listeners cleared. Checker and session are
  // then destroyed when owned leaves scope, so they never call back into a freed record.
  std::unique_ptr<TransferRecord> owned = std::move(*it);
  records_.erase(it);
  if (owned->checker) owned->checker->SetListener(nullptr);
  if (owned->session) owned->session->SetListener(nullptr);
}

void CPlatFormDownloader::SendReport(const TransferRecord& record) {
  // Nothing is sent for a job still in its size check, or for one where no file has received a
  // byte.
  if (!record.session) return;
  std::vector<ReportRecord> reports;
  for (const SessionFileEntry& e : record.session->Entries()) {
    if (e.received <= 0) continue;
    reports.emplace_back();
    FillReportRecord(&reports.back(), e.jobKey, e.urls.c_str(), e.received);
  }
  if (reports.empty()) return;
  ReportBatch batch{static_cast<int32_t>(reports.size()), reports.data()};
  reporter_->Report(&batch);
}

void CPlatFormDownloader::UpdateProgress(TransferRecord& record) {
  CJob* job = HeldJob(&record);
  if (!job) return;
  int64_t bytes = record.session ? record.session->SessionBytes() : 0;
  // bytesPresent is refreshed from the session on each update, so speed excludes what was found on
  // disk.
  if (record.session) record.bytesPresent = record.session->BytesFoundOnDisk();
  const SessionFileEntry* current = record.session ? record.session->CurrentEntry() : nullptr;
  job->UpdateProgress(ComputeDirectProgress(record, bytes, current, Now()));
}

void CPlatFormDownloader::OnSizeCheckDone(void* ctx, const SizeTotals* totals) {
  auto* record = static_cast<TransferRecord*>(ctx);
  if (CJob* job = HeldJob(record)) job->NotifySize(totals->fileCount, totals->totalSize);
  // A previous session is cut off from its listener before it is replaced.
  if (record->session) record->session->SetListener(nullptr);
  record->session.reset(new CPlatFormSession(this, record));
  record->session->SetSpeedFlag(record->job->HighSpeed());
  for (const SessionFileEntry& probed : record->checker->Probed())
    record->session->SetExpectedSize(probed.LocalPath(), probed.size);
  record->totalBytes = totals->totalSize;
  record->bytesPresent = 0;
  record->fileCount = totals->fileCount;
  // The clock is started just before the session, so elapsed time covers only the transfer.
  record->startTime = Now();
  record->session->Start(record->job->Files());
}

void CPlatFormDownloader::OnSizeCheckFailed(void* ctx, int code, const char* urlText) {
  auto* record = static_cast<TransferRecord*>(ctx);
  CJob* job = record->job;
  // The copy is taken first: FreeRecord deletes the checker that owns urlText.
  std::string text = urlText;  // owned by the checker, which goes now
  FreeRecord(record);
  job->NotifyStatus(code, text.c_str());
  // ForgetJob leaves the job's state running and the timer going.
  ForgetJob(job);
}

void CPlatFormDownloader::OnProgress(void* ctx) { UpdateProgress(*static_cast<TransferRecord*>(ctx)); }

void CPlatFormDownloader::OnFileOpened(const char* localPath, void* ctx) {
  if (CJob* job = HeldJob(static_cast<TransferRecord*>(ctx))) job->AddOpenedFile(localPath);
}

void CPlatFormDownloader::OnFileDone(void* ctx, const SessionFileEntry* entry) {
  auto* record = static_cast<TransferRecord*>(ctx);
  // The count rises even when the job has been let go, so the final count covers every finished
  // file.
  ++record->filesCompleted;
  CJob* job = HeldJob(record);
  if (!job) return;
  std::string path = entry->LocalPath();
  job->MarkOpenedFileDone(path);
  job->NotifyFileDone(path.c_str(), nullptr, entry->urls.c_str());
}

void CPlatFormDownloader::OnSessionFailed(void* ctx, const char* url) {
  if (CJob* job = HeldJob(static_cast<TransferRecord*>(ctx))) job->NotifyStatus(JOB_STATUS_FAILED, url);
}

void CPlatFormDownloader::OnSessionError(void* ctx, int code, const char* url) {
  if (CJob* job = HeldJob(static_cast<TransferRecord*>(ctx))) job->NotifyStatus(code, url);
}

void CPlatFormDownloader::OnAllFilesDone(void* ctx) {
  auto* record = static_cast<TransferRecord*>(ctx);
  // Without a session no file was counted, so 0 is reported.
  int32_t filesCompleted = record->session ? record->filesCompleted : 0;
  SendReport(*record);
  UpdateProgress(*record);
  CJob* job = record->job;
  // The record is freed before FinishJob, which notifies the job only if this downloader still
  // holds it.
  FreeRecord(record);  // the session raised this as its last act
  FinishJob(job, filesCompleted);
}
