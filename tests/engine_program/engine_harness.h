// The engine program under test: a copy of QZTDownloadV32.exe started in a folder of
// its own with test options, and a client that speaks the engine protocol to it with
// the project's own encoders and decoders.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netcore/engine_messages.h"

// The folder the engine copy runs from (its log is there), ending in "\".
std::string EngineFolder();

class EngineProcess {
 public:
  EngineProcess(uint16_t port, const std::vector<std::string>& options);
  ~EngineProcess();  // kills it when it still runs
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool Started() const { return process_ != nullptr; }
  // Why it did not start (GetLastError of CreateProcess), else 0.
  DWORD StartError() const { return startError_; }
  void Kill();
  // True when it ended within the time; its exit code then.
  bool WaitExit(unsigned ms, DWORD* code);

 private:
  HANDLE process_ = nullptr;
  DWORD startError_ = 0;
};

struct EngineEvent {
  uint16_t command;
  std::string payload;
};

class EngineClient {
 public:
  EngineClient() = default;
  ~EngineClient();
  EngineClient(const EngineClient&) = delete;
  EngineClient& operator=(const EngineClient&) = delete;

  // Tries until the engine listens or the time is over.
  bool Connect(uint16_t port, unsigned ms);
  void Close();
  void SendBytes(const std::vector<uint8_t>& bytes);
  void SendMessage(uint16_t command, const std::vector<uint8_t>& payload);
  // Mode, job handle and file list, as the library hands over a job.
  void SendJob(uint32_t jobId, uint32_t mode, const std::vector<nwEngineFile>& files);

  // The next message of that command not yet taken (others stay for later); false when
  // none came within the time.
  bool WaitFor(uint16_t command, unsigned ms, EngineEvent* out = nullptr);
  // Every message received so far, in order.
  std::vector<EngineEvent> Received() const;
  bool WaitClosed(unsigned ms);

 private:
  void ReadLoop();

  SOCKET socket_ = INVALID_SOCKET;
  std::thread reader_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EngineEvent> all_;
  std::vector<bool> taken_;
  bool closed_ = false;
};
