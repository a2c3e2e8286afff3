/*
 * Drives one engine update from the manifest to the engine start. BeginUpdate fetches the
 * manifest, and after it OnItemDone starts every listed item on its own session. Each later
 * outcome frees a session that takes the next item, until the list empties; then RunEngine starts
 * the engine and OnStartPoll reports the result. phase_ gates every session event, so callbacks
 * that come after Fail or RunEngine change nothing. allOk_ drops to 0 for any item that did not
 * end cleanly.
 */
#include "transfer/downloader.h"

#include <algorithm>

#include "netcore/cp_timer.h"
#include "transfer/binary_exec.h"
#include "transfer/engine_start.h"
#include "transfer/item_codes.h"
#include "transfer/service_log.h"

namespace {

// While the network is awaited, one more start is tried at this period.
constexpr uint32_t kRetryPeriodMs = 1000;
// How often the worker thread looks whether the engine start has ended.
constexpr uint32_t kStartPollMs = 100;

constexpr char kLogInitialize[] = "[WavedownLib] Initialize Downloader";
constexpr char kLogBegin[] = "[WavedownLib] Begin Update";
constexpr char kLogFinalize[] = "[WavedownLib] Finalize Downloader";
constexpr char kLogCompleted[] = "[WavedownLib] Download Completed (URL: %s)(Code: %d)";
constexpr char kLogSessionError[] = "[WavedownLib] Session Error (URL: %s)(Code: %d)";
constexpr char kLogEngineDownloadFailed[] = "[WavedownLib] 엔진 다운로드 실패 result : %d";

// These codes leave the update incomplete without stopping it: they clear allOk_, but the update
// goes on. ITEM_FILE_IN_USE still counts as success for its item.
bool ClearsAllOk(int code) {
  return code == ITEM_UNKNOWN_URL || code == ITEM_NO_DATA || code == ITEM_BAD_MANIFEST ||
         code == ITEM_DIGEST_MISMATCH || code == ITEM_FILE_IN_USE;
}

void StopTimer(vmSmartPtr& timer) {
  if (!timer) return;
  timer.As<cpCTimer>()->Stop();
  timer.Reset();
}

}  // namespace

CDownloader::CDownloader(IDownloaderEventListener* listener, const UpdateSettings& settings)
    : listener_(listener), settings_(settings), items_(std::unique_ptr<CGetPath>(settings.newPathRow())) {
  WriteServiceLog(kLogInitialize);
}

CDownloader::~CDownloader() {
  // The timers stop first, because their callbacks receive this object.
  StopTimer(retryTimer_);
  StopTimer(startPoll_);
  // The start thread finishes on its own; only its result is no longer wanted.
  if (engineStart_) engineStart_->Detach();
  DeleteAllSessions();
  WriteServiceLog(kLogFinalize);
}

void CDownloader::BeginUpdate() {
  // The manifest item has no digest, name or folder; as the only item, it is the one taken next.
  items_.AddItem(settings_.ManifestUrl(), std::string(), std::string(), std::string());
  CDownloadFile* manifest = items_.TakeNextItem();
  GetSession(true)->StartDownload(manifest);
  WriteServiceLog(kLogBegin);
}

CDownloadSession* CDownloader::GetSession(bool create) {
  for (const auto& session : sessions_)
    if (!session->IsBusy()) return session.get();
  if (!create) return nullptr;
  sessions_.emplace_back(new CDownloadSession(this));
  return sessions_.back().get();
}

bool CDownloader::AnySessionBusy() const {
  return std::any_of(sessions_.begin(), sessions_.end(), [](const auto& s) { return s->IsBusy(); });
}

void CDownloader::DeleteSession(CDownloadSession* session) {
  auto found = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s.get() == session; });
  if (found != sessions_.end()) sessions_.erase(found);
}

void CDownloader::DeleteAllSessions() {
  // A session may be deleting itself through this call: take them out of the list first.
  std::vector<std::unique_ptr<CDownloadSession>> gone;
  gone.swap(sessions_);
}

void CDownloader::OnSessionConnected(CDownloadSession*) { StopWaiting(); }

void CDownloader::OnItemDone(CDownloadSession* session, const ItemResult* result) {
  if (phase_ != Phase::UPDATING) return;
  // The session forgets its item before FinishItem, which may delete that item.
  session->DetachItem();
  // Either code means an engine file cannot be placed, so the whole update stops.
  if (result->code == ITEM_EXTRACT_FAILED || result->code == ITEM_NO_ENGINE_FOLDER) {
    Fail(result->code);
    return;
  }
  if (ClearsAllOk(result->code)) allOk_ = 0;
  bool success = result->code == ITEM_OK || result->code == ITEM_FILE_IN_USE;
  // An item given up after its last try leaves the engine short of a file.
  if (items_.FinishItem(result->url, success)) allOk_ = 0;
  WriteServiceLogFormat(kLogCompleted, result->url.c_str(), result->code);
  if (result->stage == STAGE_MANIFEST) {
    // After the manifest, the list holds the chosen files and each one starts on its own session.
    // Otherwise only an idle session picks up more work; no new session is made.
    StartAllItems();
  } else {
    StartNextItem(false);
  }
}

void CDownloader::OnSessionError(CDownloadSession* session, int code) {
  if (phase_ != Phase::UPDATING) return;
  // The URL is copied because DeleteSession below destroys the session that owns it.
  std::string url = session->Url();
  if (items_.FinishItem(url, false)) allOk_ = 0;
  WriteServiceLogFormat(kLogSessionError, url.c_str(), code);
  DeleteSession(session);
  if (code == SESSION_HOST_UNREACHABLE) {
    WaitForNetwork();
  } else {
    // The failed session was deleted, so the next item needs a new one.
    StartNextItem(true);
  }
}

void CDownloader::OnItemSize(CDownloadSession*, const std::string& url, int64_t length) {
  listener_->OnUpdateItemSize(url.c_str(), length);
}

void CDownloader::OnItemProgress(CDownloadSession*, const std::string& url, int64_t bytes) {
  listener_->OnUpdateItemProgress(url.c_str(), bytes);
}

void CDownloader::StartAllItems() {
  if (items_.Empty()) {
    RunEngine();
    return;
  }
  // At most Count items are taken. A null item means the rest are already taken or out of tries.
  for (int i = items_.Count(); i > 0; --i) {
    CDownloadFile* item = items_.TakeNextItem();
    if (!item) return;
    GetSession(true)->StartDownload(item);
  }
}

void CDownloader::StartNextItem(bool create) {
  if (items_.Empty()) {
    // An empty list means every item is settled, so the engine starts; RunEngine's phase check
    // keeps this to once.
    RunEngine();
    return;
  }
  CDownloadSession* session = GetSession(create);
  if (!session) return;
  if (CDownloadFile* item = items_.TakeNextItem()) session->StartDownload(item);
}

void CDownloader::WaitForNetwork() {
  if (retryTimer_) return;
  // Waiting items spend no tries while the timer keeps repeating starts.
  items_.SetWaiting(true);
  retryTimer_.CreateInstance(TID_TIMER);
  retryTimer_.As<cpCTimer>()->Start(kRetryPeriodMs, OnRetryTick, this, TIMER_ID_UPDATE_RETRY, vmSmartPtr());
  listener_->OnUpdateWaiting();
}

void CDownloader::StopWaiting() {
  StopTimer(retryTimer_);
  items_.SetWaiting(false);
}

// A session that connected stops the wait; until then each second tries once more,
// unless a try is still under way.
void CDownloader::OnRetryTick(void* self) {
  auto* downloader = static_cast<CDownloader*>(self);
  if (downloader->phase_ != Phase::UPDATING || downloader->AnySessionBusy()) return;
  downloader->StartNextItem(true);
}

void CDownloader::Fail(int code) {
  WriteServiceLogFormat(kLogEngineDownloadFailed, code);
  // ENDED is set first, so any later session event is ignored.
  phase_ = Phase::ENDED;
  StopTimer(retryTimer_);
  DeleteAllSessions();
  listener_->OnUpdateFailed(UPDATE_FAILED_ENGINE_DOWNLOAD);
}

void CDownloader::RunEngine() {
  if (phase_ != Phase::UPDATING) return;
  phase_ = Phase::STARTING_ENGINE;
  StopTimer(retryTimer_);
  DeleteAllSessions();
  // The engine start gets a path object of its own. The sessions are already gone, so no session
  // event can arrive while it runs.
  engineStart_ = CEngineStart::Begin(std::unique_ptr<CBinaryExec>(new CQZTDownloadV3Execute()),
                                     std::unique_ptr<CGetPath>(settings_.newPathRow()));
  startPoll_.CreateInstance(TID_TIMER);
  startPoll_.As<cpCTimer>()->Start(kStartPollMs, OnStartPoll, this, TIMER_ID_ANY, vmSmartPtr());
}

// The outcome is raised here, on the worker thread under the lock, rather than on the
// start thread: the listener may then delete this updater and the launcher above it
// without racing a thread that still uses them.
void CDownloader::OnStartPoll(void* self) {
  auto* downloader = static_cast<CDownloader*>(self);
  if (!downloader->engineStart_->Finished()) return;
  bool launched = downloader->engineStart_->Launched();
  downloader->engineStart_->Detach();
  downloader->engineStart_ = nullptr;
  StopTimer(downloader->startPoll_);
  downloader->phase_ = Phase::ENDED;
  // Copied before the call, since the listener may delete this updater inside it.
  std::string version = downloader->items_.NewVersion();
  downloader->listener_->OnUpdateFinished(launched ? 1 : 0, downloader->allOk_, version.c_str());
}
