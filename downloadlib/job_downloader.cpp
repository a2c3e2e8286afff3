/*
 * Shared base of the downloaders. It keeps the held jobs (not owned) and starts a one-second timer
 * when the first job is added. Each tick runs every held job's network check and posts its
 * progress. AddJob, RemoveJob, FinishJob and ReleaseJob all end in StopTickTimerIfIdle, so the
 * timer goes with the last job unless that job leaves through ForgetJob. networkDown_ makes a loss
 * be reported once, until a recovery or a new job clears it.
 */
#include "downloadlib/job_downloader.h"

#include <vector>

#include "downloadlib/job.h"
#include "netcore/cp_timer.h"
#include "netcore/network_probe.h"
#include "transfer/service_log.h"

namespace {

constexpr uint32_t kTickPeriodMs = 1000;

}  // namespace

CJobDownloader::CJobDownloader(CJobManager* owner) : owner_(owner) {
  ResetServiceLog();
  WriteServiceLog(kLogLaunch);
}

CJobDownloader::~CJobDownloader() {
  // The timer calls back with this as its context, so it is stopped before the object goes.
  if (tickTimer_) tickTimer_.As<cpCTimer>()->Stop();
  WriteServiceLog(kLogTerminated);
}

int CJobDownloader::AnswerResume(CJob*, int, int) { return DL_OK; }

void CJobDownloader::SetClientName(const char*) {}

void CJobDownloader::SetNetworkProbe(NetworkProbe probe) { cpSetNetworkProbe(probe); }

int CJobDownloader::AddJob(CJob* job) {
  if (HoldsJob(job)) return DL_ERR_ALREADY_QUEUED;
  // Clearing the flag means a connection that is still down is reported again on the next tick,
  // this time to the new job as well.
  networkDown_ = 0;
  job->SetState(JOB_RUNNING);
  jobs_.Append(job);
  // The timer is created only when none exists, so later jobs share the one already running.
  if (!tickTimer_) {
    tickTimer_.CreateInstance(TID_TIMER);
    tickTimer_.As<cpCTimer>()->Start(kTickPeriodMs, OnTick, this, TIMER_ID_ANY, vmSmartPtr());
  }
  int result = StartDownload(job);
  if (result == DL_OK) return result;
  // A refused job is not left behind as running: it can be started again.
  jobs_.Remove(job);
  job->SetState(JOB_IDLE);
  StopTickTimerIfIdle();
  return result;
}

int CJobDownloader::RemoveJob(CJob* job) {
  if (!HoldsJob(job)) return DL_ERR_NOT_QUEUED;
  // The job is already idle and out of the set by the time StopDownload runs.
  job->SetState(JOB_IDLE);
  jobs_.Remove(job);
  StopTickTimerIfIdle();
  StopDownload(job);
  return DL_OK;
}

void CJobDownloader::FinishJob(CJob* job, int32_t filesCompleted) {
  if (!HoldsJob(job)) return;
  job->NotifyDone(filesCompleted);
  jobs_.Remove(job);
  StopTickTimerIfIdle();
}

void CJobDownloader::ReleaseJob(CJob* job) {
  jobs_.Remove(job);
  StopTickTimerIfIdle();
}

void CJobDownloader::NotifyNetworkDown() {
  networkDown_ = 1;
  for (CJob* job : jobs_) job->NotifyStatus(JOB_STATUS_NETWORK_DOWN, nullptr);
}

void CJobDownloader::CheckNetworkConnection(CJob* job) {
  bool connected = cpIsNetworkConnected();
  // A recovery is reported only to the job whose check saw it, and it clears the flag. A loss goes
  // to every held job once; later checks then find the flag set and stay silent.
  if (connected && networkDown_ == 1) {
    networkDown_ = 0;
    job->NotifyStatus(JOB_STATUS_NETWORK_BACK, nullptr);
  } else if (!connected && networkDown_ == 0) {
    NotifyNetworkDown();
  }
}

void CJobDownloader::StopTickTimerIfIdle() {
  if (jobs_.Count() != 0 || !tickTimer_) return;
  tickTimer_.As<cpCTimer>()->Stop();
  tickTimer_.Reset();
}

void CJobDownloader::OnTick(void* self) { static_cast<CJobDownloader*>(self)->Tick(); }

void CJobDownloader::Tick() {
  // A check can let jobs go while the loop runs, so the loop walks a copy and skips any job no
  // longer held.
  std::vector<CJob*> held;
  jobs_.CopyTo(held);
  for (CJob* job : held) {
    if (!HoldsJob(job)) continue;  // an earlier check in this tick let it go
    CheckNetwork(job);
    // Progress is posted only for running jobs that have moved at least one byte.
    if (job->State() == JOB_RUNNING && job->Progress().bytesDone != 0) job->PostProgress();
  }
}
