// The text of the engine's HTTP exchanges: the request it sends and the parts of a
// response head it reads. Pure: the heads come from any web server a file list names.
#pragma once
#include <cstdint>
#include <string>

#include "netcore/http_url.h"
#include "transfer/download_rules.h"

// The parts of a response head the engine uses.
struct HttpHead {
  int status = 0;
  int64_t contentLength = -1;  // -1 when not given
  ContentRange range{-1, -1};
  std::string location;
  std::string etag;
  std::string lastModified;
  bool keepAlive = false;  // HTTP/1.1 without "Connection: close"
  bool chunked = false;
};

// The status line and header lines of a head (up to its blank line). False when the
// status line is not HTTP's.
bool ParseHttpHead(const std::string& text, HttpHead* out);

// The request the engine sends; last = -1 asks for the rest of the file from first,
// first = -1 asks for the whole file.
std::string BuildHttpGet(const nwParsedUrl& url, int64_t first, int64_t last);

// A Location header resolved against the URL it came from ("/path" keeps the host).
std::string ResolveLocation(const std::string& from, const std::string& location);
