// CEngineStart: the engine program's start on a thread of its own, since the start may
// block without limit until the program first waits for input. The update polls it
// from the worker thread; the thread keeps the object alive until it ends, so the
// update may go away while the start still runs.
#pragma once
#include <windows.h>

#include <memory>

#include "transfer/binary_exec.h"
#include "transfer/engine_paths.h"

class CEngineStart {
 public:
  // Runs executor->Run(row) on a new thread; both are deleted there once it returns.
  // A thread that cannot be made counts as a start that failed.
  static CEngineStart* Begin(std::unique_ptr<CBinaryExec> executor, std::unique_ptr<CGetPath> row);

  bool Finished() const { return InterlockedCompareExchange(&finished_, 0, 0) != 0; }
  // Meaningful once Finished.
  bool Launched() const { return InterlockedCompareExchange(&launched_, 0, 0) != 0; }
  // Gives up the caller's share: the object must not be used afterwards.
  void Detach();

 private:
  CEngineStart(std::unique_ptr<CBinaryExec> executor, std::unique_ptr<CGetPath> row);
  ~CEngineStart();
  CEngineStart(const CEngineStart&) = delete;
  CEngineStart& operator=(const CEngineStart&) = delete;

  static unsigned __stdcall ThreadMain(void* self);
  void Finish(bool launched);
  void Release();

  std::unique_ptr<CBinaryExec> executor_;
  std::unique_ptr<CGetPath> row_;
  HANDLE thread_ = nullptr;
  // The caller's share and the thread's.
  volatile LONG refs_ = 2;
  mutable volatile LONG finished_ = 0;
  mutable volatile LONG launched_ = 0;
};
