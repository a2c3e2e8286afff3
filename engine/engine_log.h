// The engine's own log, "QZTDownloadV32.log" in the engine's folder: one line per
// event (start, clients, jobs, faults), each with the local time. Lines may come from
// any thread. Bounded: beyond the size limit the log is moved to ".old" (replacing the
// older one) and started afresh, so the two never take more than twice the limit.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

class CEngineLog {
 public:
  CEngineLog(std::string path, uint32_t limit) : path_(std::move(path)), limit_(limit) {}

  void Write(const std::string& line);

 private:
  std::mutex mutex_;
  std::string path_;
  uint32_t limit_;
};

// The log every part of the engine writes to; set once by the program's start.
void SetEngineLog(CEngineLog* log);
void EngineLog(const std::string& line);
