#include "transfer/session_file_entry.h"

#include <cstdio>
#include <cstring>

#include "transfer/job_file_entry.h"

std::string SessionFileEntry::LocalPath() const {
  bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  return folder + (separated ? "" : "\\") + fileName;
}

std::vector<SessionFileEntry> CopySessionEntries(const std::vector<JobFileEntry>& files) {
  std::vector<SessionFileEntry> copies;
  for (const JobFileEntry& f : files) {
    if (f.urls.empty() || f.folder.empty() || f.fileName.empty()) continue;
    SessionFileEntry e;
    e.urls = f.urls;
    e.folder = f.folder;
    e.fileName = f.fileName;
    std::snprintf(e.jobKey, sizeof e.jobKey, "%s", f.jobName);
    copies.push_back(e);
  }
  return copies;
}

std::vector<std::string> SplitMirrors(const std::string& urls) {
  std::vector<std::string> mirrors;
  size_t start = 0;
  while (start <= urls.size()) {
    size_t bar = urls.find('|', start);
    if (bar == std::string::npos) bar = urls.size();
    if (bar > start) mirrors.push_back(urls.substr(start, bar - start));
    start = bar + 1;
  }
  return mirrors;
}

bool IsSafeLocalFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) return false;
  return true;
}
