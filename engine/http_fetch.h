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

#include "engine/http_head.h"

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
