/*
 * Starts the engine program on a thread of its own and lets the starter and that thread share one
 * object. refs_ begins at two: Finish drops the thread's share and Detach drops the caller's, and
 * whichever comes last deletes the object.
 */
#include "transfer/engine_start.h"

#include <process.h>

CEngineStart::CEngineStart(std::unique_ptr<CBinaryExec> executor, std::unique_ptr<CGetPath> row)
    : executor_(std::move(executor)), row_(std::move(row)) {}

CEngineStart::~CEngineStart() = default;

CEngineStart* CEngineStart::Begin(std::unique_ptr<CBinaryExec> executor, std::unique_ptr<CGetPath> row) {
  CEngineStart* start = new CEngineStart(std::move(executor), std::move(row));
  start->thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadMain, start, 0, nullptr));
  // With no thread there is no ThreadMain to call Finish, so the failure is reported here, which
  // also drops the thread's share.
  if (!start->thread_) start->Finish(false);
  return start;
}

unsigned __stdcall CEngineStart::ThreadMain(void* self) {
  auto* start = static_cast<CEngineStart*>(self);
  start->Finish(start->executor_->Run(start->row_.get()));
  return 0;
}

void CEngineStart::Finish(bool launched) {
  executor_.reset();
  row_.reset();
  InterlockedExchange(&launched_, launched ? 1 : 0);
  InterlockedExchange(&finished_, 1);
  Release();
}

void CEngineStart::Detach() {
  if (thread_) CloseHandle(thread_);
  thread_ = nullptr;
  Release();
}

void CEngineStart::Release() {
  if (InterlockedDecrement(&refs_) == 0) delete this;
}
