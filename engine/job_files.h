// A file list from the client turned into the files of a job, or refused: every folder
// absolute and without ".." steps, every local name one that stays in its folder,
// every path short enough for its journal beside it, every mirror an http URL, and no
// two files of the job on the same path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netcore/engine_peer_messages.h"

struct EngineJobFile {
  std::string folder;  // normalised, ending in "\"
  std::string name;
  std::string path;    // folder + name
  std::string urls;    // as the client gave them, for the completion message
  std::vector<std::string> mirrors;
  int64_t listedSize;  // -1 when the client did not know it
};

// A job of more files than this is not a list a client sends.
constexpr uint32_t kMaxJobFiles = 100000;

bool PrepareJobFiles(const nwEngineFileListRecord& list, std::vector<EngineJobFile>* out, std::string* error);
