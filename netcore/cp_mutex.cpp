/*
 * Wraps a Windows critical section, which one thread may enter repeatedly; each Lock needs a
 * matching Unlock.
 */
#include "netcore/cp_mutex.h"

cpCMutex::cpCMutex() : section_(new CRITICAL_SECTION) { InitializeCriticalSection(section_); }

cpCMutex::~cpCMutex() {
  DeleteCriticalSection(section_);
  delete section_;
}

vmResult cpCMutex::Lock() {
  EnterCriticalSection(section_);
  return CP_OK;
}

vmResult cpCMutex::Unlock() {
  LeaveCriticalSection(section_);
  return CP_OK;
}

bool cpCMutex::TryLock() { return TryEnterCriticalSection(section_) != FALSE; }
