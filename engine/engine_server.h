// The engine's listening side: 127.0.0.1 only, one client at a time (another connection
// is closed at once), the client's messages read, checked and acted on, its jobs run.
// When the client goes, its jobs stop (keeping their data and journals) and the engine
// waits for the next client; with no client and no job for the idle time it ends.
//
// Everything here runs on the program's main thread; jobs run on their own threads and
// reach the client through the link.
#pragma once
#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/client_link.h"
#include "engine/engine_config.h"
#include "engine/engine_job.h"

class CEngineServer {
 public:
  explicit CEngineServer(const EngineConfig& config) : config_(config) {}
  ~CEngineServer();

  // False when the port cannot be had.
  bool Listen();
  // Serves until the idle time has passed; answers the program's exit code.
  int Run();

 private:
  void AcceptClient();
  // False when the client is gone or broke the protocol.
  bool ReadClient();
  bool Dispatch(uint16_t category, uint16_t command, const uint8_t* payload, uint32_t length);
  void OnFileList(const uint8_t* payload, uint32_t length);
  void OnCancel(const uint8_t* payload, uint32_t length);
  void OnResumeAnswer(const uint8_t* payload, uint32_t length);
  void DropClient(const char* why);
  void ReapJobs();
  CEngineJob* FindJob(uint32_t engineJobId, uint32_t jobId);
  void RefuseJob(uint32_t jobId, const std::string& why);

  const EngineConfig config_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET client_ = INVALID_SOCKET;
  uint32_t generation_ = 0;
  CClientLink link_;
  std::vector<uint8_t> input_;
  std::vector<std::unique_ptr<CEngineJob>> jobs_;
  uint32_t nextEngineJobId_ = 1;
  uint32_t pendingMode_ = JOB_MODE_NORMAL;
};
