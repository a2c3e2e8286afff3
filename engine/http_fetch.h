// The engine's HTTP/1.1 client: one blocking connection that carries GET requests one
// after the other (kept alive while the server allows), reads the response head and
// then hands the body out in large reads. A worker thread owns it; another thread may
// only Abort it, which ends a blocked connect or read at once.
#pragma once
#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "netcore/http_client_layer.h"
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

enum HttpResult { HTTP_OK, HTTP_CONNECT_FAILED, HTTP_FAILED, HTTP_ABORTED };

class CHttpConnection {
 public:
  CHttpConnection(uint32_t connectMs, uint32_t stallMs) : connectMs_(connectMs), stallMs_(stallMs) {}
  ~CHttpConnection() { Close(); }
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // Sends one GET (on the open connection when it is to the same server and reusable)
  // and reads its head.
  HttpResult Request(const nwParsedUrl& url, int64_t first, int64_t last, HttpHead* head);
  // Up to `capacity` body bytes into buffer: > 0 bytes read, 0 at the body's end,
  // -1 when the body broke off (closed early, reset, stalled, aborted).
  int ReadBody(uint8_t* buffer, int capacity);
  bool BodyDone() const { return bodyLeft_ == 0; }
  // Drops the connection; the next request opens a new one.
  void Close();
  // From another thread: ends a blocked call at once; every later call fails.
  void Abort();
  bool Aborted() const { return aborted_; }

 private:
  bool Open(const nwParsedUrl& url);
  bool SendAll(const std::string& bytes);
  bool ReadHead(HttpHead* head);

  uint32_t connectMs_;
  uint32_t stallMs_;
  std::mutex mutex_;  // guards socket_ against Abort
  SOCKET socket_ = INVALID_SOCKET;
  std::string server_;  // "host:port" of the open connection
  std::atomic<bool> aborted_{false};
  bool reusable_ = false;
  std::vector<uint8_t> pending_;  // body bytes read along with the head
  size_t pendingAt_ = 0;
  int64_t bodyLeft_ = 0;  // -1: until the server closes
};
