// CEngineLauncher: one attempt to bring the local engine up to date and start it. It
// owns the engine updater and turns the update's outcome into the events of the
// engine downloader, deciding whether the engine may be used. A new launcher is made
// for every attempt:
//
//   launcher_ = new CEngineLauncher();   // or with the tests' UpdateSettings
//   launcher_->BeginUpdate();
//   launcher_->SetListener(this);        // before the worker thread runs again
//   ...
//   launcher_->SetListener(nullptr);
//   delete launcher_;                    // ends any update still under way
//
// Every event arrives on the worker thread under the library lock, and the listener may
// delete the launcher inside OnEngineUpToDate, OnEngineUnusable, OnNetworkWait and
// OnLaunchFailed.
#pragma once
#include <cstdint>
#include <memory>

#include "transfer/downloader.h"

// OnLaunchFailed kinds.
constexpr int LAUNCH_FAILED_ENGINE_FILES = 1;  // an engine file cannot be unpacked or its folder made

class ILauncherEventListener {
 public:
  // The update began fetching an engine archive of the given size, and bytes of it arrived.
  virtual void OnUpdateFileBegin(const char* url, int64_t size) = 0;
  virtual void OnUpdateFileProgress(const char* url, int64_t bytes) = 0;
  // The engine was started, or the update went through: connect to it.
  virtual void OnEngineUpToDate() = 0;
  // Neither started nor updated: the engine cannot be used.
  virtual void OnEngineUnusable() = 0;
  // The PC has no network; the update waits for it.
  virtual void OnNetworkWait() = 0;
  virtual void OnLaunchFailed(int kind) = 0;

 protected:
  ~ILauncherEventListener() = default;
};

class CEngineLauncher : public IDownloaderEventListener {
 public:
  explicit CEngineLauncher(const UpdateSettings& settings = UpdateSettings());
  virtual ~CEngineLauncher();
  CEngineLauncher(const CEngineLauncher&) = delete;
  CEngineLauncher& operator=(const CEngineLauncher&) = delete;

  void BeginUpdate();
  // Null drops every later event.
  void SetListener(ILauncherEventListener* listener) { listener_ = listener; }

  void OnUpdateWaiting() override;
  void OnUpdateItemSize(const char* url, int64_t length) override;
  void OnUpdateItemProgress(const char* url, int64_t bytes) override;
  // Logs "Patch Success" when every item went through and the manifest named a version,
  // else "Patch Fail"; the engine is usable when it was started or every item went through.
  void OnUpdateFinished(int launched, int allOk, const char* newVersion) override;
  void OnUpdateFailed(int reason) override;

 private:
  std::unique_ptr<CDownloader> updater_;
  ILauncherEventListener* listener_ = nullptr;
};
