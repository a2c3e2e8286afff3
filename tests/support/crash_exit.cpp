// Linked into every test program: a test program that crashes ends at once, saying
// where, instead of starting Wine's debugger, which can hold it until CTest's time-out
// with everything it had not yet written lost.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI ReportAndExit(EXCEPTION_POINTERS* info) {
  std::fflush(stdout);
  std::fprintf(stderr, "the test program crashed: exception 0x%08lx at %p\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
               info->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

const bool kInstalled = (SetUnhandledExceptionFilter(ReportAndExit), true);

}  // namespace
