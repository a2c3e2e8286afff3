// CDownloader: the engine's self-update. It fetches the update manifest, lets the item
// list decide which archives to fetch, fetches them in parallel (one session each, the
// digest file before its archive), has them verified and unpacked, waits for the
// network while the PC has none, and finally starts the engine program on a thread of
// its own. Every step goes to the service log. Runs on the worker thread under the
// library lock; every event reaches the listener there, and the listener may delete
// the updater inside OnUpdateWaiting, OnUpdateFinished and OnUpdateFailed.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "netcore/smart_ptr.h"
#include "transfer/download_file_list.h"
#include "transfer/download_session.h"
#include "transfer/update_settings.h"

class CEngineStart;

// OnUpdateFailed reasons.
constexpr int UPDATE_FAILED_ENGINE_DOWNLOAD = 1;

// The timer id of the wait for the network.
constexpr uint32_t TIMER_ID_UPDATE_RETRY = 0x7000001;

// The updater's owner, the engine launcher, on the worker thread with the network lock
// held (the engine start's outcome is polled there, never raised on the start thread).
// The owner may delete the updater inside OnUpdateWaiting, OnUpdateFinished and
// OnUpdateFailed.
class IDownloaderEventListener {
 public:
  // The PC has no network: the update tries again every second.
  virtual void OnUpdateWaiting() = 0;
  virtual void OnUpdateItemSize(const char* url, int64_t length) = 0;
  virtual void OnUpdateItemProgress(const char* url, int64_t bytes) = 0;
  // The update is over and the engine start was tried. allOk is 0 when any item failed;
  // newVersion is the manifest's engine version, empty when no manifest was read.
  virtual void OnUpdateFinished(int launched, int allOk, const char* newVersion) = 0;
  // An engine file could not be unpacked or its folder made; the engine is not started.
  virtual void OnUpdateFailed(int reason) = 0;

 protected:
  ~IDownloaderEventListener() = default;
};

class CDownloader : public IDownloadSessionEventListener {
 public:
  CDownloader(IDownloaderEventListener* listener, const UpdateSettings& settings);
  virtual ~CDownloader();
  CDownloader(const CDownloader&) = delete;
  CDownloader& operator=(const CDownloader&) = delete;

  // Starts with the manifest. No event is raised before it returns.
  void BeginUpdate();

  void OnSessionConnected(CDownloadSession* session) override;
  void OnItemDone(CDownloadSession* session, const ItemResult* result) override;
  void OnSessionError(CDownloadSession* session, int code) override;
  void OnItemSize(CDownloadSession* session, const std::string& url, int64_t length) override;
  void OnItemProgress(CDownloadSession* session, const std::string& url, int64_t bytes) override;

 private:
  enum class Phase { UPDATING, STARTING_ENGINE, ENDED };

  // The first idle session, or a new one when create is set (else null).
  CDownloadSession* GetSession(bool create);
  bool AnySessionBusy() const;
  void DeleteSession(CDownloadSession* session);
  void DeleteAllSessions();
  void StartAllItems();
  void StartNextItem(bool create);
  void WaitForNetwork();
  void StopWaiting();
  static void OnRetryTick(void* self);
  // An engine file cannot be placed: the update stops without starting the engine.
  void Fail(int code);
  void RunEngine();
  static void OnStartPoll(void* self);

  IDownloaderEventListener* listener_;
  UpdateSettings settings_;
  CDownloadFileList items_;
  int32_t allOk_ = 1;
  Phase phase_ = Phase::UPDATING;
  std::vector<std::unique_ptr<CDownloadSession>> sessions_;
  vmSmartPtr retryTimer_;
  CEngineStart* engineStart_ = nullptr;
  vmSmartPtr startPoll_;
};
