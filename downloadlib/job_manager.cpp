/*
 * Registers jobs under handles and owns the direct and engine downloaders, which a replaceable
 * factory creates in Initialise. It routes start, stop and resume calls to the downloader that
 * holds a job, or to the engine's while one exists. Its services, the in-memory data download and
 * the file check, are created on first use. It also implements the listener interfaces, turning
 * their events into messages posted to the window. The engine's fallback deletes the engine and
 * moves the running jobs to the direct downloader under the library lock.
 */
#include "downloadlib/job_manager.h"

#include <cstring>

#include "downloadlib/data_download_session.h"
#include "downloadlib/engine_downloader.h"
#include "downloadlib/job.h"
#include "downloadlib/job_downloader.h"
#include "transfer/download_rules.h"
#include "downloadlib/platform_downloader.h"
#include "netcore/cp_mutex.h"
#include "netcore/npn.h"
#include "transfer/binary_exec.h"
#include "transfer/file_checker.h"
#include "transfer/folders.h"
#include "transfer/service_log.h"

namespace {

CJobDownloader* CreateDirect(CJobManager* owner) { return new CPlatFormDownloader(owner, new CPlatFormReporter()); }

CJobDownloader* CreateEngine(CJobManager* owner) { return new CEngineDownloader(owner); }

const CJobManager::DownloaderFactory kProductionFactory = {CreateDirect, CreateEngine};
// Tests swap this pointer through SetDownloaderFactory; a null factory restores the production
// one.
const CJobManager::DownloaderFactory* g_factory = &kProductionFactory;

// Handles count up for the life of the process and are never reused, so a handle of
// a deleted job, or one never handed out, is simply not found.
JobHandle g_lastHandle = 0;

JobHandle NextHandle() {
  // If the counter wraps to 0, it moves on to 1, so 0 is never handed out; FindJob treats 0 as no
  // job.
  if (++g_lastHandle == 0) ++g_lastHandle;
  return g_lastHandle;
}

// The getters' frame: DL_FAIL for a job that is not found or a null out, else the read.
template <class Out, class Read>
int ReadJob(CJob* job, Out* out, Read read) {
  if (!job || !out) return DL_FAIL;
  read(*job, *out);
  return DL_OK;
}

// Strips spaces, tabs, CR and LF from both ends. For example, "  a b \r\n" becomes "a b", and text
// made only of blanks becomes an empty string.
std::string Trimmed(const char* text) {
  std::string s = text;
  const char* blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

void CJobManager::SetDownloaderFactory(const DownloaderFactory* factory) {
  g_factory = factory ? factory : &kProductionFactory;
}

CJobManager::CJobManager(const vmSmartPtr& lock) : lock_(lock), npn_(new CNpn(lock)) {}

CJobManager::~CJobManager() {
  // Jobs are deleted first and then the downloaders and services, all under the lock, so no worker
  // callback runs between these steps.
  cpCMutex* lock = Lock();
  lock->Lock();
  while (CJob* job = jobs_.First()) {
    jobs_.Remove(job);
    delete job;
  }
  delete engine_;
  engine_ = nullptr;
  delete direct_;
  direct_ = nullptr;
  dataSession_.reset();
  fileChecker_.reset();
  npn_.reset();
  lock->Unlock();
}

bool CJobManager::NetworkStarted() const { return npn_->Started(); }

cpCMutex* CJobManager::Lock() const { return lock_.As<cpCMutex>(); }

int CJobManager::Initialise(HWND window) {
  cpCLockGuard guard(Lock());
  window_ = window;
  // Either factory result may be null. ActiveDownloader and HolderOf skip a null downloader, and
  // StartJob fails when both are null.
  direct_ = g_factory->createDirect(this);
  engine_ = g_factory->createEngine(this);
  SetElevatedEngineStart(true);
  return DL_OK;
}

CJob* CJobManager::FindJob(JobHandle handle) const {
  // Handle 0 is never issued, so it is answered at once without a search.
  if (handle == 0) return nullptr;
  for (CJob* job : jobs_)
    if (job->Handle() == handle) return job;
  return nullptr;
}

// As long as the engine downloader exists, new jobs and resume answers go to it; once
// FallBackToDirect deletes it, they go to the direct one.
CJobDownloader* CJobManager::ActiveDownloader() const { return engine_ ? engine_ : direct_; }

CJobDownloader* CJobManager::HolderOf(CJob* job) const {
  if (engine_ && engine_->HoldsJob(job)) return engine_;
  if (direct_ && direct_->HoldsJob(job)) return direct_;
  return nullptr;
}

void CJobManager::Post(int event, LPARAM lParam) const {
  if (window_) PostMessageA(window_, WM_DOWNLOADLIB_EVENT, event, lParam);
}

int CJobManager::SetClientName(const char* name) {
  clientName_ = name ? name : "";
  // The engine is given the stored copy, so the text stays valid after the caller's buffer goes. A
  // null name is stored as empty.
  if (engine_) engine_->SetClientName(clientName_.c_str());
  return DL_OK;
}

int CJobManager::CreateJob(JobHandle* job, const char* name) {
  // The value passed in must not already name a registered job; a caller reusing a live handle is
  // refused.
  if (!job || FindJob(*job)) return DL_FAIL;
  CJob* created = new CJob(NextHandle(), name, window_);
  jobs_.Append(created);
  *job = created->Handle();
  return DL_OK;
}

int CJobManager::AddJobFile(JobHandle handle, const char* url, const char* folder) {
  CJob* job = FindJob(handle);
  if (!job) return DL_FAIL;
  // The folder is normalised before it is created: created as given, a folder without
  // a trailing backslash or with forward slashes would lose its last level.
  bool hasFolder = folder && *folder;
  std::string normalised = hasFolder ? NormaliseFolder(folder) : std::string();
  // The folder is checked before the job's state, so a missing or uncreatable folder raises a
  // path-denied event even for a job that is not idle.
  if (!hasFolder || !EnsureFolderExists(normalised)) {
    OnPathDenied(PATH_DENIED_DOWNLOAD);
    return DL_ERR_NO_FOLDER;
  }
  if (job->State() != JOB_IDLE) return DL_FAIL;
  if (!url || !*url) return DL_ERR_NO_URL;
  std::string urls = Trimmed(url);
  // Fails when the name does not pass IsSafeLocalFileName, or when the job already has a file of
  // that name in that folder.
  std::string fileName = LocalFileNameOf(urls);
  // The name is checked here, whoever calls: the library runs elevated.
  if (!IsSafeLocalFileName(fileName) || job->HasFile(normalised, fileName)) return DL_FAIL;
  job->AddFile(urls, normalised, fileName);
  return DL_OK;
}

int CJobManager::SetJobEngineFlag(JobHandle handle) {
  CJob* job = FindJob(handle);
  if (!job) return DL_FAIL;
  job->SetEngineFlag();
  return DL_OK;
}

int CJobManager::StartJob(JobHandle handle, int highSpeed) {
  CJob* job = FindJob(handle);
  if (!job || job->FileCount() == 0) return DL_FAIL;
  // The speed flag is stored before the downloader is chosen; AddJob then answers
  // DL_ERR_ALREADY_QUEUED for a job already held.
  job->SetHighSpeed(highSpeed);
  CJobDownloader* downloader = ActiveDownloader();
  if (!downloader) return DL_FAIL;
  return downloader->AddJob(job);
}

int CJobManager::StopJob(JobHandle handle, int highSpeed) {
  CJob* job = FindJob(handle);
  if (!job) return DL_FAIL;
  CJobDownloader* holder = HolderOf(job);
  if (!holder) return DL_FAIL;
  job->SetHighSpeed(highSpeed);
  return holder->RemoveJob(job);
}

int CJobManager::RemoveJob(JobHandle handle) {
  CJob* job = FindJob(handle);
  if (!job) return DL_FAIL;
  CJobDownloader* holder = HolderOf(job);
  // A job no downloader holds is left registered, and the call still answers DL_OK; only a held
  // job is stopped and deleted.
  if (!holder) return DL_OK;
  holder->RemoveJob(job);
  jobs_.Remove(job);
  delete job;
  return DL_OK;
}

int CJobManager::GetJobProgress(JobHandle handle, JobProgress* out) {
  return ReadJob(FindJob(handle), out, [](CJob& job, JobProgress& o) { o = job.Progress(); });
}

int CJobManager::GetJobSizeInfo(JobHandle handle, JobSizeInfo* out) {
  return ReadJob(FindJob(handle), out, [](CJob& job, JobSizeInfo& o) { job.TakeSizeInfo(&o); });
}

int CJobManager::GetJobResult(JobHandle handle, JobResult* out) {
  return ReadJob(FindJob(handle), out, [](CJob& job, JobResult& o) { job.TakeResult(&o); });
}

int CJobManager::PopCompletedFile(JobHandle handle, FileDoneEntry* out) {
  return ReadJob(FindJob(handle), out, [](CJob& job, FileDoneEntry& o) { job.PopCompletedFile(&o); });
}

int CJobManager::GetJobStatusLength(JobHandle handle, int* length) {
  return ReadJob(FindJob(handle), length, [](CJob& job, int& o) { o = job.StatusLength(); });
}

int CJobManager::PopJobStatus(JobHandle handle, JobStatus* out) {
  return ReadJob(FindJob(handle), out, [](CJob& job, JobStatus& o) { job.PopStatus(&o); });
}

int CJobManager::GetJobRemainingBytes(JobHandle handle, int64_t* remaining) {
  if (!remaining) return DL_FAIL;
  CJob* job = FindJob(handle);
  // Example: with totalBytes 1000 and bytesDone 400 the answer is 600. An unknown job, or one with
  // no total yet, falls back to the file check's total.
  if (job && job->Progress().totalBytes != 0) {
    *remaining = job->Progress().totalBytes - job->Progress().bytesDone;
    return DL_OK;
  }
  return GetFileCheckTotal(remaining);
}

int CJobManager::DownloadData(const char* url) {
  if (!dataSession_) dataSession_.reset(new CDataDownloadSession(this));
  dataSession_->Download(url);
  return DL_OK;
}

int CJobManager::GetDownloadedData(DataBuffer* out) {
  // Each call allocates a new buffer of BodySize bytes and copies the body into it. The session
  // keeps its own body, so repeated calls yield equal copies.
  if (!out || !dataSession_ || dataSession_->BodySize() <= 0) return DL_FAIL;
  int64_t size = dataSession_->BodySize();
  out->bytes = new unsigned char[size];
  std::memcpy(out->bytes, dataSession_->Body(), static_cast<size_t>(size));
  out->size = size;
  return DL_OK;
}

int CJobManager::AddFileCheckUrl(const char* url) {
  if (!fileChecker_) fileChecker_.reset(new CFileChecker(this));
  return fileChecker_->AddUrl(url);
}

int CJobManager::RunFileCheck() {
  if (!fileChecker_) fileChecker_.reset(new CFileChecker(this));
  fileChecker_->Run();
  return DL_OK;
}

int CJobManager::GetFileCheckTotal(int64_t* total) {
  if (!total || !fileChecker_) return DL_FAIL;
  *total = fileChecker_->Total();
  return DL_OK;
}

int CJobManager::AnswerResume(JobHandle handle, int answer) {
  CJob* job = FindJob(handle);
  if (!job) return DL_FAIL;
  CJobDownloader* downloader = ActiveDownloader();
  // Only the active downloader is asked: a job held by the direct downloader while the engine
  // exists is answered DL_ERR_NOT_QUEUED.
  if (!downloader || !downloader->HoldsJob(job)) return DL_ERR_NOT_QUEUED;
  return downloader->AnswerResume(job, answer, job->HighSpeed());
}

void CJobManager::OnEngineFileBegin(const char*, int64_t) { Post(EV_ENGINE_FILE_BEGIN); }

void CJobManager::OnEngineFileProgress(int64_t) { Post(EV_ENGINE_FILE_PROGRESS); }

void CJobManager::OnEngineReady() { Post(EV_ENGINE_READY); }

void CJobManager::OnEngineFailed() { Post(EV_ENGINE_FAILED); }

void CJobManager::FallBackToDirect() {
  cpCLockGuard guard(Lock());
  // The engine calls this as its last act, so it is deleted here under the lock. Every running job
  // is then handed to the direct downloader; AddJob refuses any job the direct downloader already
  // holds.
  delete engine_;
  engine_ = nullptr;
  if (!direct_) return;
  for (CJob* job : jobs_)
    if (job->State() == JOB_RUNNING) direct_->AddJob(job);
}

void CJobManager::MoveJobToDirect(CJob* job) {
  cpCLockGuard guard(Lock());
  // The job must still be registered; a job deleted meanwhile is ignored.
  if (direct_ && jobs_.Contains(job)) direct_->AddJob(job);
}

void CJobManager::OnPathDenied(int kind) {
  if (kind == PATH_DENIED_ENGINE) {
    WriteServiceLog(kLogEnginePathDenied);
    // The manager itself travels as the message's lParam; kinds other than the two known ones post
    // nothing.
    Post(EV_ENGINE_PATH_DENIED, reinterpret_cast<LPARAM>(this));
  } else if (kind == PATH_DENIED_DOWNLOAD) {
    WriteServiceLog(kLogDownloadPathDenied);
    Post(EV_DOWNLOAD_PATH_DENIED, reinterpret_cast<LPARAM>(this));
  }
}

void CJobManager::OnDataDone(const unsigned char*, int64_t) { Post(EV_DATA_DONE); }

void CJobManager::OnDataFailed(int) { Post(EV_DATA_FAILED); }

void CJobManager::OnCheckDone(int64_t) { Post(EV_CHECK_DONE); }

void CJobManager::OnCheckFailed(const char*) { Post(EV_CHECK_FAILED); }

void CJobManager::OnCheckAborted() { Post(EV_CHECK_FAILED); }
