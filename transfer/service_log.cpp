/*
 * Appends timestamped entries to a log file under the engine folder, working out the path anew on
 * each call. Each writer opens the file, writes one entry and closes it while holding one
 * process-wide mutex, so entries from different threads do not mix. ResetServiceLog makes the
 * folders and leaves an empty file. The formatting variant measures the text first, then passes it
 * to WriteServiceLog.
 */
#include "transfer/service_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "transfer/engine_paths.h"
#include "transfer/folders.h"

namespace {

// The worker and the engine-start thread both write: one writer at a time, or lines
// overwrite each other (every append seeks to the end first) and ctime's buffer is shared.
std::mutex& LogMutex() {
  // A function-local static is constructed on first use, so the mutex exists before any caller
  // needs it.
  static std::mutex m;
  return m;
}

}  // namespace

std::string ServiceLogPath() {
  std::unique_ptr<CGetPath> paths(CreateDeploymentPath(kOwnDeployment));
  std::string folder;
  paths->GetEngineFolder(folder);
  char path[MAX_PATH] = {};
  int n = std::snprintf(path, sizeof path, "%sconfig\\service.log", folder.c_str());
  // A failed format, or a path longer than MAX_PATH, gives an empty string, and each writer then
  // writes nothing.
  return (n > 0 && n < static_cast<int>(sizeof path)) ? std::string(path) : std::string();
}

void ResetServiceLog() {
  std::string path = ServiceLogPath();
  if (path.empty()) return;
  std::lock_guard<std::mutex> guard(LogMutex());
  CreateParentFolders(path);
  DeleteFileA(path.c_str());
  // Opening with "w" also truncates, so the log ends up empty even when the delete fails.
  if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

void WriteServiceLog(const char* line) {
  std::string path = ServiceLogPath();
  if (path.empty()) return;
  std::lock_guard<std::mutex> guard(LogMutex());
  FILE* f = std::fopen(path.c_str(), "at");
  if (!f) return;
  std::time_t now = std::time(nullptr);
  // ctime's text ends in a newline, which is removed so the stamp stays inside the brackets.
  std::string stamp = std::ctime(&now);
  if (!stamp.empty() && stamp.back() == '\n') stamp.pop_back();
  std::fprintf(f, "[%s] %s\r\n", stamp.c_str(), line ? line : "");
  std::fclose(f);
}

void WriteServiceLogFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The list is copied because the measuring vsnprintf call uses up args.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // The extra byte holds the terminator. A negative length (a format error) writes an empty entry.
  std::vector<char> line(length > 0 ? length + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(line.data(), line.size(), format, again);
  va_end(again);
  WriteServiceLog(line.data());
}
