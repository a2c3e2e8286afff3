/*
 * Downloads jobs through a separate engine. A CEngineLauncher updates and starts the engine. A
 * connection carrying a local client layer then sends each job's file list and brings back
 * acceptance, progress, completed files and endings, which are passed on to the CJob objects.
 * state_ goes from launching to connecting to connected, and a closed connection relaunches. Too
 * many launches without a lasting connection, or an unusable engine, lead to giving up, after
 * which a timer asks the owner to fall back to direct download.
 */
#include "downloadlib/engine_downloader.h"

#include <algorithm>

#include "downloadlib/job.h"
#include "downloadlib/job_manager.h"
#include "transfer/service_log.h"
#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"
#include "netcore/host_lookup.h"
#include "netcore/layer_connection.h"
#include "netcore/qos_context.h"
#include "netcore/state_trace.h"
#include "netcore/wall_clock.h"

namespace {

// Due at the next scan of the timers, whatever the clock does.
constexpr uint32_t kFallBackDelayMs = 1;

// Sent with SendJobMode ahead of each job's file list, chosen by the job's HighSpeed().
constexpr uint32_t kModeNormal = 1;
constexpr uint32_t kModeHighSpeed = 2;

// Seconds on the network core's wall clock, which tests can move by hand.
int64_t Now() { return static_cast<int64_t>(cpReadWallClock().seconds); }

// Emptying the pointer matters: EnsureWatchdog and RestartWatchdog read an empty watchdog_ as "not
// running".
void StopTimer(vmSmartPtr& timer) {
  if (!timer) return;
  timer.As<cpCTimer>()->Stop();
  timer.Reset();
}

// Makes a fresh timer instance each time. Callers start one only when none is running, or after
// GiveUp's one-time state check.
void StartTimer(vmSmartPtr& timer, uint32_t periodMs, cpTimerCallback callback, void* user) {
  timer.CreateInstance(TID_TIMER);
  timer.As<cpCTimer>()->Start(periodMs, callback, user, TIMER_ID_ANY, vmSmartPtr());
}

}  // namespace

// The constructor starts the launch itself, under the owner's lock: the launcher begins its update
// and the state becomes LAUNCHING.
CEngineDownloader::CEngineDownloader(CJobManager* owner, const EngineDownloaderSettings& settings)
    : CJobDownloader(owner), settings_(settings) {
  cpCLockGuard guard(Owner()->Lock());
  Launch();
}

// Detaches the connection's and the launcher's listeners before releasing them, so neither can
// call back into a downloader that is being destroyed.
CEngineDownloader::~CEngineDownloader() {
  cpCLockGuard guard(Owner()->Lock());
  GiveUpConnection();
  if (launcher_) launcher_->SetListener(nullptr);
  launcher_.reset();
  ForgetEngineJobs();
  StopTimer(fallBackTimer_);
}

// kStateNames is indexed by the State value, so its entries must follow the enum's order.
void CEngineDownloader::Enter(State next) {
  static const char* const kStateNames[] = {"launching", "connecting", "connected", "given up"};
  cpTraceTransition("engine downloader", this, kStateNames[static_cast<int>(state_)],
                    kStateNames[static_cast<int>(next)]);
  state_ = next;
}

// Each call counts one launch. OnEngineClosed compares launchCount_ with kMaxLaunches and sets it
// back to 0 only after a lasting connection.
void CEngineDownloader::Launch() {
  launcher_.reset(new CEngineLauncher(settings_.update));
  launcher_->BeginUpdate();
  launcher_->SetListener(this);
  ++launchCount_;
  Enter(State::LAUNCHING);
}

// Returns at once when a connection already exists, so a repeated OnEngineUpToDate does not open a
// second one. The listener and client name are set on the layer before the engine's address is
// known.
void CEngineDownloader::Connect() {
  if (connection_) return;
  cpCLockGuard guard(Owner()->Lock());
  const nwConnectionSettings settings{QOS_ACTION_HIGH, QOS_EVENT_CONNECT_FAILED, kConnectTimeoutSeconds, 0};
  auto* layer = static_cast<vmICDNLocalClientLayer*>(
      nwOpenLayerConnection(connection_, settings, TID_CDN_LOCAL_CLIENT_LAYER));
  if (!layer) {
    GiveUp();  // the network core cannot make the connection at all
    return;
  }
  Enter(State::CONNECTING);
  layer->SetListener(this, 0);
  layer->SendClientName(clientName_.c_str());
  uint32_t address = 0;
  // A numeric host needs no lookup. If an asynchronous lookup cannot start, ConnectTo(0) closes
  // the connection and the relaunch path takes over.
  if (cpNumericAddress(settings_.engineHost.c_str(), &address)) {
    ConnectTo(address);
    return;
  }
  lookup_ = cpStartHostLookup(settings_.engineHost.c_str(), OnEngineHostFound, this);
  if (!lookup_) ConnectTo(0);
}

void CEngineDownloader::OnEngineHostFound(void* self, uint32_t address) {
  auto* downloader = static_cast<CEngineDownloader*>(self);
  // Cleared first, so GiveUpConnection will not cancel a lookup that has already finished.
  downloader->lookup_ = 0;
  downloader->ConnectTo(address);
}

// A host that was not found ends the connection on a later turn, heard as
// OnEngineClosed like any failed connect; address 0 is never connected to.
void CEngineDownloader::ConnectTo(uint32_t address) {
  if (!connection_) return;
  auto* c = connection_.As<cpCQoSContext>();
  if (address == 0) {
    c->PostClose();
    return;
  }
  NetAddress to{address, settings_.enginePort};
  c->Connect(&to);
}

// Null without a connection. Every sender checks for that, except SendJob, which only runs in the
// CONNECTED state.
vmICDNLocalClientLayer* CEngineDownloader::Layer() const {
  if (!connection_) return nullptr;
  return static_cast<vmICDNLocalClientLayer*>(connection_.As<cpCQoSContext>()->GetTopLayer());
}

// Cancelling the lookup stops a late ConnectTo. Detaching the listener keeps the released
// connection's events away from this downloader.
void CEngineDownloader::GiveUpConnection() {
  if (lookup_) cpCancelHostLookup(lookup_);
  lookup_ = 0;
  if (vmICDNLocalClientLayer* layer = Layer()) layer->SetListener(nullptr, 0);
  nwReleaseConnection(connection_);
}

// The records are dropped without telling their jobs. With no record left, no job waits for the
// engine, so the watchdog goes too.
void CEngineDownloader::ForgetEngineJobs() {
  records_.clear();
  StopWatchdog();
}

// The state check makes a second GiveUp do nothing, so only one fall-back timer is ever started.
void CEngineDownloader::GiveUp() {
  if (state_ == State::GIVEN_UP) return;
  Enter(State::GIVEN_UP);
  GiveUpConnection();
  if (launcher_) launcher_->SetListener(nullptr);
  ForgetEngineJobs();
  StartTimer(fallBackTimer_, kFallBackDelayMs, OnFallBackTimer, this);
}

// Runs from the scheduler with nothing of this downloader, its launcher or its updater
// on the stack; the fall-back deletes all three.
void CEngineDownloader::OnFallBackTimer(void* self) {
  auto* downloader = static_cast<CEngineDownloader*>(self);
  // The timer is stopped before FallBackToDirect, because after that call the downloader must not
  // be touched.
  StopTimer(downloader->fallBackTimer_);
  downloader->Owner()->FallBackToDirect();
}

// ---- jobs ----

std::vector<CEngineDownloader::EngineJob>::iterator CEngineDownloader::RecordOfJob(const CJob* job) {
  return std::find_if(records_.begin(), records_.end(), [&](const EngineJob& r) { return r.job == job; });
}

std::vector<CEngineDownloader::EngineJob>::iterator CEngineDownloader::RecordOfHandle(uint32_t jobId) {
  return std::find_if(records_.begin(), records_.end(), [&](const EngineJob& r) { return r.job->Handle() == jobId; });
}

std::vector<CEngineDownloader::EngineJob>::iterator CEngineDownloader::RecordOfEngineId(uint32_t engineJobId) {
  // Only accepted records match. engineJobId carries no value until OnJobAccepted sets it, so
  // messages that may arrive before acceptance are matched by job handle instead.
  return std::find_if(records_.begin(), records_.end(),
                      [&](const EngineJob& r) { return r.accepted && r.engineJobId == engineJobId; });
}

// The same job twice gives DL_FAIL. Before the connection exists, nothing is recorded and the call
// still answers DL_OK.
int CEngineDownloader::StartDownload(CJob* job) {
  if (RecordOfJob(job) != records_.end()) return DL_FAIL;
  // Until the engine is connected the job waits, held; OnEngineConnected sends it.
  if (state_ != State::CONNECTED) return DL_OK;
  SendJob(job);
  EnsureWatchdog();
  return DL_OK;
}

void CEngineDownloader::SendJob(CJob* job) {
  // The record exists before anything is sent, so the engine's acceptance, which names the job by
  // handle, can find it.
  records_.push_back(EngineJob{job});
  vmICDNLocalClientLayer* layer = Layer();
  layer->SendJobMode(job->HighSpeed() ? kModeHighSpeed : kModeNormal);
  if (job->EngineFlag()) layer->SendJobHandle(job->Handle());
  std::vector<nwEngineFile> files;
  // The file entries point into the job's strings. They are only used during SendFileList, inside
  // this call.
  for (const JobFileEntry& f : job->Files())
    files.push_back({{f.engineFlags[0], f.engineFlags[1]}, f.size, f.folder.c_str(), f.fileName.c_str(), f.urls.c_str()});
  nwEngineFileList list{job->Handle(), job->Name(), static_cast<uint32_t>(files.size()), files.data()};
  layer->SendFileList(&list);
}

void CEngineDownloader::StopDownload(CJob* job) {
  auto record = RecordOfJob(job);
  if (record == records_.end()) return;
  // Read before erase, which invalidates the record. The cancel goes out only while a connection
  // exists.
  uint32_t engineJobId = record->engineJobId;
  records_.erase(record);
  if (vmICDNLocalClientLayer* layer = Layer()) layer->SendCancel(job->Handle(), engineJobId);
  SettleWatchdog();
}

int CEngineDownloader::AnswerResume(CJob* job, int answer, int flag) {
  auto record = RecordOfJob(job);
  // An unknown job or a missing connection drops the answer silently and still gives DL_OK.
  if (record == records_.end() || !Layer()) return DL_OK;
  // The job waits for the engine again, so the watchdog runs again.
  record->awaitingAnswer = false;
  Layer()->SendResumeAnswer(record->engineJobId, job->Handle(), static_cast<uint8_t>(answer),
                            static_cast<uint8_t>(flag));
  EnsureWatchdog();
  return DL_OK;
}

void CEngineDownloader::SetClientName(const char* name) {
  // A null name is stored as empty. It is sent now if connected, and with every later Connect.
  clientName_ = name ? name : "";
  if (vmICDNLocalClientLayer* layer = Layer()) layer->SendClientName(clientName_.c_str());
}

// ---- watchdog ----

bool CEngineDownloader::AnyJobWaitsForEngine() const {
  // A job waiting for the window's resume answer expects nothing from the engine. Example: two
  // records, one awaiting an answer, gives true; if both await answers, the watchdog stops.
  return std::any_of(records_.begin(), records_.end(), [](const EngineJob& r) { return !r.awaitingAnswer; });
}

// Called on each accepted or progress message. It pushes the deadline back by kWatchdogMs, whereas
// EnsureWatchdog only starts the timer and SettleWatchdog only stops it.
void CEngineDownloader::RestartWatchdog() {
  if (!AnyJobWaitsForEngine()) {
    StopWatchdog();
  } else if (watchdog_) {
    watchdog_.As<cpCTimer>()->Restart();
  } else {
    StartTimer(watchdog_, kWatchdogMs, OnWatchdog, this);
  }
}

void CEngineDownloader::EnsureWatchdog() {
  if (!watchdog_ && AnyJobWaitsForEngine()) StartTimer(watchdog_, kWatchdogMs, OnWatchdog, this);
}

void CEngineDownloader::SettleWatchdog() {
  if (!AnyJobWaitsForEngine()) StopWatchdog();
}

void CEngineDownloader::StopWatchdog() { StopTimer(watchdog_); }

// The engine fell silent: its connection is closed like any lost one (OnEngineClosed).
void CEngineDownloader::OnWatchdog(void* self) {
  auto* downloader = static_cast<CEngineDownloader*>(self);
  StopTimer(downloader->watchdog_);
  // The local copy keeps a reference to the context for the whole Close call, even if connection_
  // is released in the meantime.
  vmSmartPtr connection = downloader->connection_;
  if (connection) connection.As<cpCQoSContext>()->Close();
}

// ---- launcher events ----

void CEngineDownloader::OnUpdateFileBegin(const char* url, int64_t size) { Owner()->OnEngineFileBegin(url, size); }

void CEngineDownloader::OnUpdateFileProgress(const char*, int64_t bytes) { Owner()->OnEngineFileProgress(bytes); }

// Connect does nothing if a connection already exists. The owner hears that the engine is ready
// either way.
void CEngineDownloader::OnEngineUpToDate() {
  ClearNetworkDown();
  Connect();
  Owner()->OnEngineReady();
}

// The owner is told before GiveUp schedules the fall-back.
void CEngineDownloader::OnEngineUnusable() {
  ClearNetworkDown();
  Owner()->OnEngineFailed();
  GiveUp();
}

void CEngineDownloader::OnNetworkWait() { NotifyNetworkDown(); }

void CEngineDownloader::OnLaunchFailed(int kind) {
  Owner()->OnPathDenied(kind);
  // Every kind is reported. Only missing engine files end in giving up; for other kinds the
  // launcher keeps going.
  if (kind == LAUNCH_FAILED_ENGINE_FILES) GiveUp();
}

// ---- engine events ----

void CEngineDownloader::OnEngineConnected(int) {
  // Stamps the start of the connection for the short-connection rule in OnEngineClosed.
  connectedAt_ = Now();
  Enter(State::CONNECTED);
  std::vector<CJob*> held;
  HeldJobs().CopyTo(held);
  // With the state now CONNECTED, StartDownload sends each held job and starts the watchdog. A job
  // that is already recorded is refused.
  for (CJob* job : held) StartDownload(job);
}

void CEngineDownloader::OnJobAccepted(int, const nwEngineJobAccepted& message) {
  auto record = RecordOfHandle(message.jobId);
  if (record == records_.end()) return;
  record->engineJobId = message.engineJobId;
  record->accepted = true;
  // From here on the engine's own id finds this record, and the job learns its size from the
  // engine.
  record->job->SetEngineJobId(static_cast<int32_t>(message.engineJobId));
  record->job->NotifySize(static_cast<int32_t>(message.fileCount), message.totalBytes);
  RestartWatchdog();
}

void CEngineDownloader::OnJobProgress(int, const nwEngineJobProgress& message) {
  auto record = RecordOfEngineId(message.engineJobId);
  if (record == records_.end()) return;
  record->job->UpdateProgress(BuildEngineProgress(message, *record->job, record->rings));
  RestartWatchdog();
}

void CEngineDownloader::FileCompleted(const nwEngineFileCompleted& message, const char* secondPath) {
  auto record = RecordOfEngineId(message.engineJobId);
  if (record == records_.end()) return;
  // Only the per-file rings are emptied at each finished file, so the job-wide figures carry on.
  record->rings.file.Clear();
  record->job->NotifyFileDone(message.localPath.c_str(), secondPath, message.urls.c_str());
}

void CEngineDownloader::OnFileCompleted(int, const nwEngineFileCompleted& message) { FileCompleted(message, nullptr); }

void CEngineDownloader::OnFileCompletedAs(int, const nwEngineFileCompleted& message) {
  FileCompleted(message, message.secondPath.c_str());
}

void CEngineDownloader::OnJobFinished(int, const nwEngineJobFinished& message) {
  auto record = RecordOfEngineId(message.engineJobId);
  if (record == records_.end()) return;
  CJob* job = record->job;
  records_.erase(record);
  SettleWatchdog();
  // failed == 0 finishes the job normally. Any other value marks it as given up by the engine and
  // hands it to the owner's direct download.
  if (message.failed == 0) {
    FinishJob(job, static_cast<int32_t>(message.filesCompleted));
    return;
  }
  job->NotifyStatus(JOB_STATUS_ENGINE_GAVE_UP, nullptr);
  ReleaseJob(job);
  Owner()->MoveJobToDirect(job);
}

void CEngineDownloader::OnJobError(int, const nwEngineJobError& message) {
  auto record = RecordOfHandle(message.jobId);
  if (record == records_.end()) return;
  // Matched by handle, since an error can arrive before acceptance.
  CJob* job = record->job;
  records_.erase(record);
  SettleWatchdog();
  job->NotifyStatus(JOB_STATUS_FAILED, message.text.c_str());
  ReleaseJob(job);  // its state stays running: the window decides what follows
}

void CEngineDownloader::OnJobNotice(int, const nwEngineJobNotice& message) {
  auto record = RecordOfEngineId(message.engineJobId);
  // Any other flag is ignored.
  if (record != records_.end() && message.flag == 1) record->job->NotifyStatus(JOB_STATUS_DISK_SHORT, nullptr);
}

void CEngineDownloader::OnNetworkBad(int) {
  // Goes to the first recorded job only. Nothing is sent when no job is recorded.
  if (!records_.empty()) records_.front().job->NotifyStatus(JOB_STATUS_NETWORK_DOWN, nullptr);
}

void CEngineDownloader::OnNetworkRestored(int) {
  if (!records_.empty()) records_.front().job->NotifyStatus(JOB_STATUS_NETWORK_BACK, nullptr);
}

void CEngineDownloader::OnResumeQuery(uint32_t jobId) {
  auto record = RecordOfHandle(jobId);
  if (record == records_.end()) return;
  record->awaitingAnswer = true;
  SettleWatchdog();
  record->job->NotifyResumeQuery();
}

// Nothing is done here. A failed connect also closes the connection, and that close is handled in
// OnEngineClosed.
void CEngineDownloader::OnEngineConnectFailed(int) {}

void CEngineDownloader::OnEngineClosed(int) {
  GiveUpConnection();
  // Only a connection that was made and then lasted counts as the engine working.
  if (connectedAt_ != 0 && Now() - connectedAt_ > kShortConnectionSeconds) launchCount_ = 0;
  connectedAt_ = 0;
  WriteServiceLog(kLogEngineClosed);
  if (launchCount_ > kMaxLaunches) {
    GiveUp();
    return;
  }
  if (launcher_) launcher_->SetListener(nullptr);
  launcher_.reset();
  // The relaunch forgets every sent job. OnEngineConnected resends the held jobs once the new
  // connection is up.
  ForgetEngineJobs();
  Launch();
}
