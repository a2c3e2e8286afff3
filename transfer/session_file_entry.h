// What the direct-download sessions work on: their own copy of one file of a job, and
// the small rules about URL lists and local names that every session shares.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "transfer/download_rules.h"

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
  int64_t foundOnDisk = -1;  // bytes kept when the file was first opened in this run, -1 before

  std::string LocalPath() const;
};

// Copies of the entries that have a URL list, a folder and a file name, in order; the
// counters start at 0 whatever the job's records hold.
std::vector<SessionFileEntry> CopySessionEntries(const std::vector<JobFileEntry>& files);

// The order in which a session tries the URLs of one file: each mirror up to three
// requests, then the next mirror. A redirect target takes the current URL's place with
// a fresh count; when it fails three times the next mirror follows. A mirror follows at
// most five redirects: a server that keeps redirecting (a loop) would otherwise hold the
// session forever, each hop restarting the count.
class CMirrorAttempts {
 public:
  static constexpr int kRequestsPerMirror = 3;
  static constexpr int kMaxRedirects = 5;

  // The first mirror of the list, no request counted yet.
  void Load(const std::string& urls);
  const std::string& Url() const { return url_; }
  void CountRequest() { ++requests_; }
  void RestartCount() { requests_ = 0; }
  // Follows a redirect: true when url is the next request's; false when the mirror has
  // used up its redirects, which ends its requests (NextAttempt moves on).
  bool Redirect(const std::string& url);
  // After a request that ended without an answer: true when another request follows,
  // to Url(); false once the last mirror had its three (Url() stays the last one tried).
  bool NextAttempt();

 private:
  std::vector<std::string> mirrors_;
  size_t index_ = 0;
  std::string url_;
  int requests_ = 0;
  int redirects_ = 0;  // followed since this mirror became current
};
