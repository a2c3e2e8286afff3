/*
 * Carries GET requests over one socket: Request reuses a kept-alive connection to the same
 * host:port, retries once on a fresh socket if the reused one fails, then reads the head. ReadBody
 * first serves the body bytes that arrived with the head, then recv calls, capped at the bytes
 * still owed. Abort flips a flag and shuts the socket down under the same mutex that Open and
 * Close use to publish and drop it.
 */
#include "engine/http_fetch.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

#include "netcore/http_response.h"

namespace {

// A head that has not ended by this size is a broken or hostile server.
constexpr size_t kMaxHead = kMaxHttpHeaderBlock;
// The head is read in pieces of this size until the blank line appears.
constexpr int kHeadRead = 16 * 1024;

}  // namespace

HttpResult CHttpConnection::Request(const nwParsedUrl& url, int64_t first, int64_t last, HttpHead* head) {
  std::string server = url.host + ":" + std::to_string(url.port);
  std::string request = BuildHttpGet(url, first, last);
  // A kept connection the server has meanwhile closed fails before any answer: then
  // once more on a fresh one.
  bool reused = socket_ != INVALID_SOCKET && reusable_ && bodyLeft_ == 0 && server_ == server;
  if (!reused) Close();
  // A second round happens only when the first used a kept connection; a fresh connection that
  // fails breaks out at once.
  for (int round = 0; round < 2; ++round) {
    if (aborted_) return HTTP_ABORTED;
    if (socket_ == INVALID_SOCKET) {
      // An Open that fails after an abort reports the abort, not a connect failure.
      if (!Open(url)) return aborted_ ? HTTP_ABORTED : HTTP_CONNECT_FAILED;
      server_ = server;
      reused = false;
    }
    if (SendAll(request) && ReadHead(head)) return HTTP_OK;
    Close();
    if (!reused) break;
  }
  return aborted_ ? HTTP_ABORTED : HTTP_FAILED;
}

bool CHttpConnection::Open(const nwParsedUrl& url) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(url.port);
  // A dotted address is used directly; INADDR_NONE means a host name, resolved to the first IPv4
  // address getaddrinfo gives.
  address.sin_addr.s_addr = inet_addr(url.host.c_str());
  if (address.sin_addr.s_addr == INADDR_NONE) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(url.host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  {
    // The socket is published under the mutex together with the abort check, so either Abort sees
    // it and shuts it down, or Open sees the abort.
    std::lock_guard<std::mutex> lock(mutex_);
    if (aborted_) {
      closesocket(s);
      return false;
    }
    socket_ = s;
  }
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Waited for in slices, so that an abort ends a connect to a silent server at once.
  constexpr uint32_t kSliceMs = 50;
  bool waiting = !connected && WSAGetLastError() == WSAEWOULDBLOCK;
  // The connect is polled in 50 ms slices up to connectMs_; with 5000 ms that is up to 100 slices,
  // each ending early on an abort.
  for (uint32_t waited = 0; waiting && waited < connectMs_ && !aborted_; waited += kSliceMs) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{0, static_cast<long>(kSliceMs) * 1000};
    int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready == 0) continue;
    connected = ready == 1 && FD_ISSET(s, &writable);
    waiting = false;
  }
  // Blocking mode is restored, so later send and recv calls block, bounded by the stallMs_
  // timeouts set below.
  nonBlocking = 0;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (!connected || aborted_) {
    Close();
    return false;
  }
  DWORD ms = stallMs_;
  // On Windows these take a DWORD of milliseconds; a recv that waits longer fails, and ReadBody
  // then answers -1.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  BOOL noDelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  return true;
}

bool CHttpConnection::SendAll(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    int n = send(socket_, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

bool CHttpConnection::ReadHead(HttpHead* head) {
  std::string text;
  char buffer[kHeadRead];
  size_t end;
  while ((end = text.find("\r\n\r\n")) == std::string::npos) {
    // The size is checked before each recv, so a head can pass kMaxHead by up to one read before
    // it is refused.
    if (text.size() > kMaxHead) return false;
    int n = recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    text.append(buffer, n);
  }
  // The parser gets the header lines ending in their CRLF, without the blank line. A chunked body
  // fails the request.
  if (!ParseHttpHead(text.substr(0, end + 2), head) || head->chunked) return false;
  // Bytes that arrived after the blank line are the start of the body, and ReadBody serves them
  // first.
  pending_.assign(text.begin() + end + 4, text.end());
  pendingAt_ = 0;
  bodyLeft_ = head->contentLength;
  // A body that runs until the server closes cannot leave the connection reusable.
  reusable_ = head->keepAlive && head->contentLength >= 0;
  return true;
}

int CHttpConnection::ReadBody(uint8_t* buffer, int capacity) {
  if (bodyLeft_ == 0) return 0;
  // A known remainder caps the read: with 1000 bytes owed and capacity 65536, want is 1000, so no
  // byte of a following response is consumed.
  int want = bodyLeft_ > 0 && bodyLeft_ < capacity ? static_cast<int>(bodyLeft_) : capacity;
  int n;
  if (pendingAt_ < pending_.size()) {
    n = static_cast<int>(std::min<size_t>(want, pending_.size() - pendingAt_));
    std::memcpy(buffer, pending_.data() + pendingAt_, n);
    pendingAt_ += n;
  } else {
    n = aborted_ ? -1 : recv(socket_, reinterpret_cast<char*>(buffer), want, 0);
    // A close is the normal end only when no length was given; with bytes still owed, it falls
    // through to -1.
    if (n == 0 && bodyLeft_ < 0) {  // the body ran until the server closed
      bodyLeft_ = 0;
      Close();
      return 0;
    }
    if (n <= 0) {
      Close();
      return -1;
    }
  }
  // Only a known length counts down; -1 stays until the close.
  if (bodyLeft_ > 0) bodyLeft_ -= n;
  return n;
}

void CHttpConnection::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
  reusable_ = false;
  pending_.clear();
  pendingAt_ = 0;
}

void CHttpConnection::Abort() {
  std::lock_guard<std::mutex> lock(mutex_);
  aborted_ = true;
  // Shutdown, not close, makes a blocked recv or send return at once while the owner thread still
  // closes the socket itself.
  if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
}
