// CEngineDownloader: the downloader that hands jobs to the local download engine. It has
// the engine updated and started (CEngineLauncher), keeps one connection to it on the
// loopback address, sends it the jobs, and turns the engine's messages into job
// notifications. When the engine cannot be used it asks the job manager to fall back
// to the direct downloader for every job; a job the engine gives up alone moves there.
//
// States, changed only by Enter():
//   LAUNCHING  - the launcher updates and starts the engine; started jobs wait, held
//   CONNECTING - a connection to the engine is being made; jobs still wait
//   CONNECTED  - jobs are sent at once, the engine's messages flow
//   GIVEN_UP   - the engine will not be used again; the job manager's fall-back follows
//                on a later turn of the worker (see GiveUp)
// A lost connection goes back to LAUNCHING, up to the relaunch limit.
//
// Every callback runs on the worker thread with the library lock held; StartDownload,
// StopDownload, AnswerResume and SetClientName also run on the UI thread inside the
// locked calls of the interface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "downloadlib/engine_launcher.h"
#include "downloadlib/engine_progress.h"
#include "downloadlib/job_downloader.h"
#include "netcore/cdn_local_client_layer.h"
#include "netcore/smart_ptr.h"
#include "transfer/update_settings.h"

// Where the engine downloader finds the update server and the engine. The defaults are
// the production ones; tests point both at loopback peers of their own.
struct EngineDownloaderSettings {
  UpdateSettings update;
  std::string engineHost = kEngineHost;
  uint16_t enginePort = kEnginePort;
};

class CEngineDownloader : public CJobDownloader,
                          public ILauncherEventListener,
                          public nwICDNLocalClientEventListener {
 public:
  // A connection that closes within this many seconds of being made counts towards
  // the relaunch limit; a longer one starts the count again.
  static constexpr int64_t kShortConnectionSeconds = 30;
  // The engine is given up at the close after this many launches since the count began.
  static constexpr int32_t kMaxLaunches = 5;
  // The engine must say something about a running job at least this often.
  static constexpr uint32_t kWatchdogMs = 10000;
  static constexpr int kConnectTimeoutSeconds = 1;

  enum class State { LAUNCHING, CONNECTING, CONNECTED, GIVEN_UP };

  // Launches the engine at once.
  explicit CEngineDownloader(CJobManager* owner, const EngineDownloaderSettings& settings = EngineDownloaderSettings());
  ~CEngineDownloader() override;

  int StartDownload(CJob* job) override;
  void StopDownload(CJob* job) override;
  void CheckNetwork(CJob* job) override { CheckNetworkConnection(job); }
  int AnswerResume(CJob* job, int answer, int flag) override;
  void SetClientName(const char* name) override;

  State CurrentState() const { return state_; }
  int32_t LaunchCount() const { return launchCount_; }

  // ILauncherEventListener
  void OnUpdateFileBegin(const char* url, int64_t size) override;
  void OnUpdateFileProgress(const char* url, int64_t bytes) override;
  void OnEngineUpToDate() override;
  void OnEngineUnusable() override;
  void OnNetworkWait() override;
  void OnLaunchFailed(int kind) override;

  // nwICDNLocalClientEventListener
  void OnEngineConnected(int ctx) override;
  void OnJobAccepted(int ctx, const nwEngineJobAccepted& message) override;
  void OnJobError(int ctx, const nwEngineJobError& message) override;
  void OnJobProgress(int ctx, const nwEngineJobProgress& message) override;
  void OnFileCompleted(int ctx, const nwEngineFileCompleted& message) override;
  void OnFileCompletedAs(int ctx, const nwEngineFileCompleted& message) override;
  void OnJobFinished(int ctx, const nwEngineJobFinished& message) override;
  void OnJobNotice(int ctx, const nwEngineJobNotice& message) override;
  void OnNetworkBad(int ctx) override;
  void OnNetworkRestored(int ctx) override;
  void OnEngineClosed(int ctx) override;
  void OnEngineConnectFailed(int ctx) override;
  void OnResumeQuery(uint32_t jobId) override;

 private:
  // A job the engine was sent, in sending order.
  struct EngineJob {
    CJob* job;
    uint32_t engineJobId = 0;
    bool accepted = false;        // engineJobId is known
    bool awaitingAnswer = false;  // the engine asked the resume question and waits
    EngineSpeedRings rings;
  };

  void Enter(State next);
  void Launch();
  void Connect();
  static void OnEngineHostFound(void* self, uint32_t address);
  void ConnectTo(uint32_t address);
  void SendJob(CJob* job);
  void FileCompleted(const nwEngineFileCompleted& message, const char* secondPath);
  // Lets the connection go: listener cleared, closed, released later by the collector.
  void GiveUpConnection();
  // Drops the records and stops the watchdog: nothing is left of the connection.
  void ForgetEngineJobs();
  // The engine cannot be used any more. Called from inside the launcher's, the
  // updater's or the connection's callbacks, so this downloader (and the launcher and
  // updater it owns) cannot be freed here: it goes quiet now, and the job manager's
  // fall-back, which deletes it, runs from a timer of its own on the next scan.
  void GiveUp();
  static void OnFallBackTimer(void* self);

  std::vector<EngineJob>::iterator RecordOfJob(const CJob* job);
  std::vector<EngineJob>::iterator RecordOfHandle(uint32_t jobId);
  std::vector<EngineJob>::iterator RecordOfEngineId(uint32_t engineJobId);
  vmICDNLocalClientLayer* Layer() const;

  // The watchdog runs while a sent job waits for the engine (not for the user).
  bool AnyJobWaitsForEngine() const;
  // The engine spoke about a job: the ten seconds start again.
  void RestartWatchdog();
  // A job was sent or answered: the watchdog runs, started when it is not.
  void EnsureWatchdog();
  // A job left or waits for the user: the watchdog stops when no job waits for the engine.
  void SettleWatchdog();
  void StopWatchdog();
  static void OnWatchdog(void* self);

  EngineDownloaderSettings settings_;
  State state_ = State::LAUNCHING;
  std::unique_ptr<CEngineLauncher> launcher_;
  vmSmartPtr connection_;
  uint32_t lookup_ = 0;  // the engine host's look-up while it runs
  int32_t launchCount_ = 0;
  int64_t connectedAt_ = 0;  // seconds; 0 while no connection is established
  std::vector<EngineJob> records_;
  vmSmartPtr watchdog_;
  std::string clientName_;
  vmSmartPtr fallBackTimer_;
};
