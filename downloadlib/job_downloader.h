// CJobDownloader: what the direct and the engine downloader share. It holds the jobs
// a downloader works on (not owned), drives the once-a-second tick while it holds
// any, watches the PC's network connection and performs the common job transitions.
#pragma once
#include <cstdint>

#include "netcore/network_probe.h"
#include "netcore/ptr_list.h"
#include "netcore/smart_ptr.h"

class CJob;
class CJobManager;

class CJobDownloader {
 public:
  explicit CJobDownloader(CJobManager* owner);
  virtual ~CJobDownloader();
  CJobDownloader(const CJobDownloader&) = delete;
  CJobDownloader& operator=(const CJobDownloader&) = delete;

  // Begins the transfer of a job just added; answers a DL_ code.
  virtual int StartDownload(CJob* job) = 0;
  // Ends the transfer of a job just taken back.
  virtual void StopDownload(CJob* job) = 0;
  // Called for every held job on each tick.
  virtual void CheckNetwork(CJob* job) = 0;
  // The user's answer to EV_RESUME_QUERY.
  virtual int AnswerResume(CJob* job, int answer, int flag);
  // The name the library announces itself under; only the engine downloader uses it.
  virtual void SetClientName(const char* name);

  int AddJob(CJob* job);
  int RemoveJob(CJob* job);
  bool HoldsJob(const CJob* job) const { return jobs_.Contains(job); }
  // The downloader is done with the job: it is completed and let go.
  void FinishJob(CJob* job, int32_t filesCompleted);
  void NotifyNetworkDown();
  void ClearNetworkDown() { networkDown_ = 0; }

  CJobManager* Owner() const { return owner_; }

  // The probe CheckNetworkConnection asks (the network core's, which the engine update
  // shares); tests replace it (null restores the real one).
  using NetworkProbe = cpNetworkProbe;
  static void SetNetworkProbe(NetworkProbe probe);

 protected:
  // Lets the job go without stopping it: its state stays running, and the tick timer
  // keeps going.
  void ForgetJob(CJob* job) { jobs_.Remove(job); }
  // Lets the job go without stopping it, and stops the tick when no job is left.
  void ReleaseJob(CJob* job);
  const vmCPtrListOf<CJob>& HeldJobs() const { return jobs_; }
  // The network check both downloaders perform: a loss is reported to every held
  // job once, a recovery to the job at hand.
  void CheckNetworkConnection(CJob* job);

 private:
  static void OnTick(void* self);
  void Tick();
  void StopTickTimerIfIdle();

  vmCPtrListOf<CJob> jobs_;
  vmSmartPtr tickTimer_;
  int32_t networkDown_ = 0;
  CJobManager* owner_;
};
