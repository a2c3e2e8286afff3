/*
 * Passes the updater's events on to the listener and drops them while none is set. When the update
 * ends, it writes a patch log line and decides whether the engine may be used.
 */
#include "downloadlib/engine_launcher.h"

#include "transfer/service_log.h"

CEngineLauncher::CEngineLauncher(const UpdateSettings& settings) : updater_(new CDownloader(this, settings)) {}

CEngineLauncher::~CEngineLauncher() = default;

void CEngineLauncher::BeginUpdate() { updater_->BeginUpdate(); }

void CEngineLauncher::OnUpdateWaiting() {
  if (listener_) listener_->OnNetworkWait();
}

void CEngineLauncher::OnUpdateItemSize(const char* url, int64_t length) {
  if (listener_) listener_->OnUpdateFileBegin(url, length);
}

void CEngineLauncher::OnUpdateItemProgress(const char* url, int64_t bytes) {
  if (listener_) listener_->OnUpdateFileProgress(url, bytes);
}

void CEngineLauncher::OnUpdateFinished(int launched, int allOk, const char* newVersion) {
  bool patched = allOk != 0 && newVersion && *newVersion;
  WriteServiceLog(patched ? kLogPatchSuccess : kLogPatchFail);
  if (!listener_) return;
  // Being started or having every item succeed counts as usable. For example, launched=0, allOk=1
  // and an empty version still calls OnEngineUpToDate, while the log above records Patch Fail.
  if (launched == 1 || allOk == 1) {
    listener_->OnEngineUpToDate();
  } else {
    listener_->OnEngineUnusable();
  }
}

void CEngineLauncher::OnUpdateFailed(int reason) {
  if (listener_) listener_->OnLaunchFailed(reason);
}
