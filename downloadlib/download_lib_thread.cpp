#include "downloadlib/download_lib_thread.h"

#include <process.h>

#include "downloadlib/download_lib.h"
#include "downloadlib/job_manager.h"
#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"
#include "netcore/npn.h"
#include "netcore/smart_ptr.h"

namespace {

constexpr DWORD kStartWaitMs = 3000;
constexpr DWORD kEndWaitMs = 3000;
// After a worker had to be terminated it may have died holding the library lock.
constexpr int kLockProbeTries = 100;
constexpr DWORD kLockProbeIntervalMs = 10;

CDownloadLibThread* g_instance = nullptr;
volatile LONG g_running = 0;

// True when the lock could be taken (and was given back): nobody, dead or alive, holds it.
bool LockIsFree(cpCMutex* lock) {
  for (int i = 0; i < kLockProbeTries; ++i) {
    if (lock->TryLock()) {
      lock->Unlock();
      return true;
    }
    Sleep(kLockProbeIntervalMs);
  }
  return false;
}

}  // namespace

CDownloadLibThread* CDownloadLibThread::Instance() { return g_instance; }

int CDownloadLibThread::Start(HWND window) {
  if (g_instance) return DL_ERR_ALREADY_STARTED;
  CDownloadLibThread* self = new CDownloadLibThread();
  InterlockedExchange(&g_running, 0);
  g_instance = self;
  self->startEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  InterlockedExchange(&g_running, 1);
  self->thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WorkerMain, self, 0, &self->threadId_));
  DWORD wait = self->thread_ ? WaitForSingleObject(self->startEvent_, kStartWaitMs) : WAIT_FAILED;
  // A worker that delivers after the wait gave up keeps its job manager to itself: calls
  // go on answering DL_FAIL, as the failed start said. If it delivered just now, its
  // signal is on its way.
  if (wait == WAIT_TIMEOUT &&
      InterlockedCompareExchange(&self->startState_, kStartAbandoned, kStartWaiting) == kStartDelivered)
    wait = WaitForSingleObject(self->startEvent_, INFINITE);
  if (wait != WAIT_OBJECT_0 || !self->jobManager_) return DL_FAIL;
  return self->jobManager_->Initialise(window);
}

void CDownloadLibThread::Stop() {
  CDownloadLibThread* self = g_instance;
  if (!self) return;
  bool endedCleanly = self->EndWorker();
  CJobManager* jobManager = self->jobManager_;
  // A terminated worker may still own the lock; deleting the job manager would then
  // wait forever. Leaving it behind is the lesser harm at shutdown.
  if (jobManager && (endedCleanly || LockIsFree(jobManager->Lock()))) {
    delete jobManager;
  } else if (jobManager) {
    CNpn::Abandon();
  }
  // The worker has ended (or was terminated): nobody signals the start event any more.
  if (self->startEvent_) CloseHandle(self->startEvent_);
  delete self;
  g_instance = nullptr;
}

bool CDownloadLibThread::EndWorker() {
  InterlockedExchange(&g_running, 0);
  if (!thread_) return true;
  PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
  bool ended = WaitForSingleObject(thread_, kEndWaitMs) != WAIT_TIMEOUT;
  if (!ended) TerminateThread(thread_, 0);
  CloseHandle(thread_);
  thread_ = nullptr;
  return ended;
}

unsigned __stdcall CDownloadLibThread::WorkerMain(void* self) {
  static_cast<CDownloadLibThread*>(self)->RunWorker();
  _endthreadex(0);
  return 0;
}

void CDownloadLibThread::RunWorker() {
  vmSmartPtr lock;
  lock.CreateInstance(TID_MUTEX);
  cpCMutex* mutex = lock.As<cpCMutex>();
  mutex->Lock();
  CJobManager* built = new CJobManager(lock);
  bool usable = built->NetworkStarted() &&
                InterlockedCompareExchange(&startState_, kStartDelivered, kStartWaiting) == kStartWaiting;
  if (usable) {
    jobManager_ = built;
  } else {
    delete built;
  }
  SetEvent(startEvent_);
  mutex->Unlock();
  if (!usable) return;

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0 && g_running) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    cpRunTimersIfLate();
  }
}
