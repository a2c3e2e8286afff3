// JobFileEntry: one file of a job, as the job manager keeps it and the direct-download
// sessions read it.
#pragma once
#include <cstdint>
#include <string>

constexpr int kJobNameChars = 33;

// The direct download works on copies, so the job's own entries keep their creation
// values apart from the completion state.
struct JobFileEntry {
  std::string urls;      // one URL or mirrors joined by "|", trimmed
  std::string folder;    // backslashes, ends in "\"
  std::string fileName;  // what follows the URL list's last "/"
  char jobName[kJobNameChars];
  int64_t size = -1;  // -1 until learned
  int64_t bytesReceived = 0;
  int64_t resumeOffset = 0;
  uint8_t engineFlags[2] = {1, 0};
  int32_t completionState = 0;  // 0 pending, 2 completion reported

  std::string LocalPath() const { return folder + fileName; }
};
