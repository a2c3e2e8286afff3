/*
 * Appends local-time-stamped lines to one log file under a mutex, reopening the file for each
 * line, and moves the file to a ".old" name once it is over the size limit. A process-wide pointer
 * routes EngineLog calls, which do nothing while no log is set.
 */
#include "engine/engine_log.h"

#include <windows.h>

#include <cstdio>

namespace {
CEngineLog* g_log = nullptr;
}

void CEngineLog::Write(const std::string& line) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  std::lock_guard<std::mutex> lock(mutex_);
  WIN32_FILE_ATTRIBUTE_DATA data;
  // The size is checked before each append, so the file moves only on the first line after it
  // passes the limit; any file of 4 GiB or more has a nonzero high part and always counts as over.
  if (GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data) && (data.nFileSizeHigh || data.nFileSizeLow > limit_))
    MoveFileExA(path_.c_str(), (path_ + ".old").c_str(), MOVEFILE_REPLACE_EXISTING);
  FILE* f = std::fopen(path_.c_str(), "ab");
  if (!f) return;
  std::fprintf(f, "%s%s\r\n", stamp, line.c_str());
  std::fclose(f);
}

void SetEngineLog(CEngineLog* log) { g_log = log; }

void EngineLog(const std::string& line) {
  if (g_log) g_log->Write(line);
}
