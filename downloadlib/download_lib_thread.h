// CDownloadLibThread: the library's one instance per process. It runs the worker
// thread, which builds the job manager (and with it the network core) and then runs
// the plain message loop that carries every socket notification and timer.
#pragma once
#include <windows.h>

class CJobManager;

class CDownloadLibThread {
 public:
  // The running instance, or null while the library is not started.
  static CDownloadLibThread* Instance();
  static int Start(HWND window);
  static void Stop();

  CJobManager* JobManager() const { return jobManager_; }

 private:
  CDownloadLibThread() = default;
  static unsigned __stdcall WorkerMain(void* self);
  void RunWorker();
  // Ends the worker thread; false when it had to be terminated.
  bool EndWorker();

  // Whether the worker delivered the job manager in time or the start gave up waiting:
  // decided once, by whichever thread gets there first.
  enum StartState : LONG { kStartWaiting, kStartDelivered, kStartAbandoned };

  CJobManager* volatile jobManager_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE startEvent_ = nullptr;  // closed once the worker can no longer signal it
  volatile LONG startState_ = kStartWaiting;
  unsigned threadId_ = 0;
};
