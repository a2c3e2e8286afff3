// What the engine program can be told on its command line. The library starts it
// without arguments, so every default is the production value; tests and benchmarks
// pass "--name=value" options to move the port, shorten the waits or change the split.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct EngineConfig {
  uint16_t port = 38006;
  // The program ends after this long without a client and without a job.
  uint32_t idleExitMs = 5 * 60 * 1000;
  // High-speed mode: connections of one job, and the smallest segment worth a connection.
  // Measured on loopback (scripts/bench-engine.sh, 512 MiB and 300 files of 1 MiB):
  // 1, 2, 4 and 8 connections gave 426/225, 642/349, 586/418 and 743/470 MB/s.
  uint32_t connections = 8;
  int64_t minSegment = 2 * 1024 * 1024;
  // Normal mode's limit in bytes per second.
  uint32_t normalRate = 393216;
  // A transfer that brings no byte for this long is dropped and retried.
  uint32_t stallMs = 15000;
  uint32_t connectMs = 5000;
  // Failed requests per mirror before a file is given up, and the pause between tries.
  uint32_t triesPerMirror = 3;
  uint32_t retryPauseMs = 2000;
  // No mirror answering for this long is reported as a network fault.
  uint32_t networkBadMs = 5000;
  // The log is started afresh (the old one kept beside it) beyond this size.
  uint32_t logLimit = 1024 * 1024;
};

// Reads "--port=N", "--idle-exit-ms=N", "--connections=N", "--min-segment=N",
// "--normal-rate=N", "--stall-ms=N", "--connect-ms=N", "--tries=N", "--retry-pause-ms=N",
// "--network-bad-ms=N"; false (with the reason) on anything else or a value out of range.
bool ParseEngineArgs(const std::vector<std::string>& args, EngineConfig* config, std::string* error);
