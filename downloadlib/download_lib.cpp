// The call interface: each call finds the running job manager and forwards to it,
// holding the library lock for the whole call.
#include "downloadlib/download_lib.h"

#include "downloadlib/download_lib_thread.h"
#include "downloadlib/job_manager.h"
#include "netcore/cp_mutex.h"

namespace {

// Makes one library call. The lambda gets the running job manager, and its int becomes the call's
// result.
template <class Call>
int Locked(Call call) {
  CDownloadLibThread* lib = CDownloadLibThread::Instance();
  CJobManager* manager = lib ? lib->JobManager() : nullptr;
  // Before StartDownloadLib, after StopDownloadLib, or when the worker never delivered a job
  // manager, every call answers DL_FAIL without running. A caller cannot tell this from a DL_FAIL
  // returned by the manager itself.
  if (!manager) return DL_FAIL;
  // This is the lock the worker holds while it builds and publishes the manager. So a call that
  // finds the manager early blocks until the build is finished.
  cpCLockGuard guard(manager->Lock());
  return call(*manager);
}

}  // namespace

// Returns DL_ERR_ALREADY_STARTED while an instance exists, and DL_FAIL when the worker does not
// deliver in time. Otherwise it returns the manager's Initialise result for the window.
int StartDownloadLib(HWND window) { return CDownloadLibThread::Start(window); }

// Does nothing when the library is not started. Afterwards Instance is null, so every call below
// returns DL_FAIL until the library is started again.
void StopDownloadLib() { CDownloadLibThread::Stop(); }

int DownloadData(const char* url) {
  // The lambdas capture the arguments by reference. Locked invokes them before it returns, while
  // those arguments are still in scope.
  return Locked([&](CJobManager& m) { return m.DownloadData(url); });
}

int GetDownloadedData(DataBuffer* out) {
  return Locked([&](CJobManager& m) { return m.GetDownloadedData(out); });
}

int AddFileCheckUrl(const char* url) {
  return Locked([&](CJobManager& m) { return m.AddFileCheckUrl(url); });
}

int RunFileCheck() {
  return Locked([&](CJobManager& m) { return m.RunFileCheck(); });
}

int GetFileCheckTotal(int64_t* total) {
  return Locked([&](CJobManager& m) { return m.GetFileCheckTotal(total); });
}

int SetClientName(const char* name) {
  return Locked([&](CJobManager& m) { return m.SetClientName(name); });
}

int CreateJob(JobHandle* job, const char* name) {
  return Locked([&](CJobManager& m) { return m.CreateJob(job, name); });
}

int AddJobFile(JobHandle job, const char* url, const char* folder) {
  return Locked([&](CJobManager& m) { return m.AddJobFile(job, url, folder); });
}

int SetJobEngineFlag(JobHandle job) {
  return Locked([&](CJobManager& m) { return m.SetJobEngineFlag(job); });
}

int StartJob(JobHandle job, int highSpeed) {
  return Locked([&](CJobManager& m) { return m.StartJob(job, highSpeed); });
}

int StopJob(JobHandle job, int highSpeed) {
  return Locked([&](CJobManager& m) { return m.StopJob(job, highSpeed); });
}

int RemoveJob(JobHandle job) {
  return Locked([&](CJobManager& m) { return m.RemoveJob(job); });
}

int GetJobProgress(JobHandle job, JobProgress* out) {
  return Locked([&](CJobManager& m) { return m.GetJobProgress(job, out); });
}

int GetJobSizeInfo(JobHandle job, JobSizeInfo* out) {
  return Locked([&](CJobManager& m) { return m.GetJobSizeInfo(job, out); });
}

int GetJobResult(JobHandle job, JobResult* out) {
  return Locked([&](CJobManager& m) { return m.GetJobResult(job, out); });
}

int PopCompletedFile(JobHandle job, FileDoneEntry* out) {
  return Locked([&](CJobManager& m) { return m.PopCompletedFile(job, out); });
}

int GetJobStatusLength(JobHandle job, int* length) {
  return Locked([&](CJobManager& m) { return m.GetJobStatusLength(job, length); });
}

int PopJobStatus(JobHandle job, JobStatus* out) {
  return Locked([&](CJobManager& m) { return m.PopJobStatus(job, out); });
}

int GetJobRemainingBytes(JobHandle job, int64_t* remaining) {
  return Locked([&](CJobManager& m) { return m.GetJobRemainingBytes(job, remaining); });
}

int AnswerResume(JobHandle job, int answer) {
  return Locked([&](CJobManager& m) { return m.AnswerResume(job, answer); });
}
