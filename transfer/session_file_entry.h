// What the direct-download sessions work on: their own copy of one file of a job, and
// the small rules about URL lists and local names that every session shares.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct JobFileEntry;

struct SessionFileEntry {
  std::string urls;  // mirrors joined by "|"
  std::string folder;
  std::string fileName;
  char jobKey[33];
  int64_t size = 0;          // what the server announced for the whole file
  int64_t received = 0;      // bytes written, over all attempts
  int64_t resumeOffset = 0;  // length of the local file when it was last opened
  int64_t onDisk = 0;        // bytes of this file on disk now

  std::string LocalPath() const;
};

// Copies of the entries that have a URL list, a folder and a file name, in order; the
// counters start at 0 whatever the job's records hold.
std::vector<SessionFileEntry> CopySessionEntries(const std::vector<JobFileEntry>& files);

// The URLs of a list joined by "|": empty pieces vanish.
std::vector<std::string> SplitMirrors(const std::string& urls);

// A local name that stays inside its folder and that Windows can create: not empty,
// not "." or "..", free of control characters and of \ / : * ? " < > |.
bool IsSafeLocalFileName(const std::string& name);
