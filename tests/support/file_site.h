// A web server on 127.0.0.1 for the tests (engine, launcher), built on the scripted server: it
// serves named files with ranges (206 with Content-Range, 416 past the end), ETags and
// redirects, over kept-alive connections in any number and order, and plays faults
// asked for: a server that ignores ranges, an answer cut short, an answer that stalls,
// a body sent slowly. Every request is recorded.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/scripted_server.h"

struct SiteFile {
  std::string content;
  std::string etag;  // sent when not empty
  bool ignoreRanges = false;
  // The size a range answer claims for the whole file when not 0 (a file larger than
  // any disk, without serving it).
  uint64_t claimedSize = 0;
  std::string redirectTo;  // a 302 to this URL instead of the file
  // Bodies go out in pieces of this size with a pause between them (0: at once).
  size_t piece = 0;
  unsigned pauseMs = 0;
};

class FileSite {
 public:
  // port 0: an ephemeral one; else a port kept free to play a server that comes late.
  explicit FileSite(uint16_t port = 0);

  void Put(const std::string& path, SiteFile file);
  // The next `times` answers with a body of more than one byte for path end after
  // `after` body bytes: closed, or silent until the server stops.
  void CutNext(const std::string& path, size_t after, int times = 1);
  void StallNext(const std::string& path, size_t after, int times = 1);

  std::string Url(const std::string& path) const;
  uint16_t Port() const { return server_.Port(); }
  // The Range header values of every request for path ("" for none), in arrival order.
  std::vector<std::string> Ranges(const std::string& path) const;
  // Body bytes sent for path.
  size_t BodyBytesSent(const std::string& path) const;

 private:
  struct Fault {
    bool stall;
    size_t after;
    int times;
  };

  std::vector<Peer::Step> Answer(const std::string& request);

  mutable std::mutex mutex_;
  std::map<std::string, SiteFile> files_;
  std::map<std::string, Fault> faults_;
  std::map<std::string, std::vector<std::string>> ranges_;
  std::map<std::string, size_t> sent_;
  ScriptedServer server_;
};

std::string RandomBytes(size_t size, unsigned seed);
