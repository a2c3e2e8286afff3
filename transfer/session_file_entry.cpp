/*
 * Makes the session's own copies of job file entries, builds each copy's local path, and steps
 * through one file's mirrors. CMirrorAttempts keeps the current URL together with per-mirror
 * counts of requests and redirects. Load resets everything, Redirect replaces the URL, and
 * NextAttempt moves to the next mirror once the count is used up.
 */
#include "transfer/session_file_entry.h"

#include <cstdio>
#include <cstring>

#include "transfer/job_file_entry.h"

std::string SessionFileEntry::LocalPath() const {
  bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  // A backslash is added only when the folder lacks a trailing separator, so "C:\dl" and "C:\dl\"
  // both give "C:\dl\a.bin".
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
    // snprintf cuts a long job name to 32 characters and always writes the terminator.
    std::snprintf(e.jobKey, sizeof e.jobKey, "%s", f.jobName);
    copies.push_back(e);
  }
  return copies;
}

void CMirrorAttempts::Load(const std::string& urls) {
  mirrors_ = SplitMirrors(urls);
  index_ = 0;
  url_ = mirrors_.empty() ? std::string() : mirrors_[0];
  requests_ = 0;
  redirects_ = 0;
}

bool CMirrorAttempts::Redirect(const std::string& url) {
  // The sixth redirect sets requests_ to the limit, so the next NextAttempt moves on to another
  // mirror.
  if (++redirects_ > kMaxRedirects) {
    requests_ = kRequestsPerMirror;
    return false;
  }
  url_ = url;
  requests_ = 0;
  return true;
}

bool CMirrorAttempts::NextAttempt() {
  // With fewer than three requests made, the same URL is tried again, even when it is a redirect
  // target.
  if (requests_ < kRequestsPerMirror) return true;
  requests_ = 0;
  redirects_ = 0;
  // With two mirrors, finishing the second makes index_ 2, which is not less than 2, so the result
  // is false and url_ keeps the last URL.
  if (++index_ >= mirrors_.size()) return false;
  url_ = mirrors_[index_];
  return true;
}
