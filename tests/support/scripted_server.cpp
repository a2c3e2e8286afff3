/*
 * Runs a loopback TCP server whose accept thread gives each new connection the next queued script,
 * or the default one, and plays it on a thread of its own. Steps go through Run, which appends to
 * the connection's slot in received_ under mutex_, so tests can read the bytes while a connection
 * is still playing. stopping_ together with changed_ is the single stop signal: every pause goes
 * through StopRequested, so the destructor wakes them all at once. finished_ counts played scripts
 * for WaitFinished.
 */
#include "tests/support/scripted_server.h"

#include <ws2tcpip.h>

#include <chrono>

namespace Peer {

Step Send(std::string bytes, size_t pieceSize, unsigned pauseMs) {
  return {Step::SEND, std::move(bytes), pieceSize, pauseMs};
}
Step ReadRequest() { return {Step::READ_REQUEST, "", 0, 0}; }
Step ReadBytes(size_t count) { return {Step::READ_BYTES, "", count, 0}; }
Step Pause(unsigned ms) { return {Step::PAUSE, "", 0, ms}; }
Step Stall() { return {Step::STALL, "", 0, 0}; }
Step Wait(std::shared_ptr<PeerGate> gate) { return {Step::WAIT, "", 0, 0, nullptr, std::move(gate)}; }
Step Close() { return {Step::CLOSE, "", 0, 0}; }
Step Reset() { return {Step::RESET, "", 0, 0}; }
Step Serve(Responder responder) { return {Step::SERVE, "", 0, 0, std::move(responder)}; }

}  // namespace Peer

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Requests one serving connection answers at most (keeps a test's loops bounded).
constexpr int kMaxServed = 100000;

// Bounds each blocking recv and send to kPeerTimeoutMs, so a read from a silent peer fails instead
// of holding the thread forever.
void SetTimeouts(SOCKET s) {
  DWORD ms = kPeerTimeoutMs;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

}  // namespace

WinsockScope::WinsockScope() {
  WSADATA d;
  WSAStartup(MAKEWORD(2, 2), &d);
}

WinsockScope::~WinsockScope() { WSACleanup(); }

// Binding port 0 lets the system pick a port; getsockname then reads back the one chosen, which
// Port reports.
ScriptedServer::ScriptedServer(int backlog, uint16_t port) {
  WSADATA d;
  WSAStartup(MAKEWORD(2, 2), &d);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = Loopback(port);
  bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener_, backlog);
  int len = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
  // The stop flag is set first, so loops and waits see it once they are woken. Closing the
  // listener ends the accept loop's select. The accept thread is joined before connections_ is
  // walked because only that thread appends to it.
  stopping_ = true;
  changed_.notify_all();
  closesocket(listener_);
  acceptThread_.join();
  for (std::thread& t : connections_) t.join();
  WSACleanup();
}

void ScriptedServer::AddConnection(std::vector<Peer::Step> script) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_.push_back(std::move(script));
}

void ScriptedServer::ServeEveryConnection(std::vector<Peer::Step> script) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultScript_ = std::move(script);
}

int ScriptedServer::Accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(received_.size());
}

std::string ScriptedServer::Received(int i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return i < static_cast<int>(received_.size()) ? received_[i] : std::string();
}

bool ScriptedServer::WaitFinished(int count, unsigned timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished_ >= count; });
}

// An interruptible sleep: answers true as soon as the server is stopping, and false after ms
// without a stop.
bool ScriptedServer::StopRequested(unsigned ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_.load(); });
}

void ScriptedServer::AcceptLoop() {
  while (!stopping_) {
    if (!accepting_) {
      StopRequested(20);
      continue;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    timeval wait{0, 20000};
    // The 20 ms select timeout lets the loop notice a stop or a pause. accepting_ is checked again
    // so that a connect arriving just as accepting is paused stays in the queue.
    if (select(0, &readable, nullptr, nullptr, &wait) != 1 || !accepting_) continue;
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) continue;
    SetTimeouts(s);
    std::vector<Peer::Step> script;
    int index;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!scripts_.empty()) {
        script = std::move(scripts_.front());
        scripts_.pop_front();
      } else {
        script = defaultScript_;
      }
      // The connection's slot in received_ is reserved before its thread starts, so the index is
      // valid for Play and Accepted counts the connection at once.
      index = static_cast<int>(received_.size());
      received_.emplace_back();
    }
    connections_.emplace_back([this, index, s, script] { Play(index, s, script); });
  }
}

void ScriptedServer::Play(int index, SOCKET s, std::vector<Peer::Step> script) {
  bool open = true;
  for (const Peer::Step& step : script) {
    open = Run(index, s, step);
    if (!open) break;
  }
  // A script that ended without Close or Reset still gets a FIN and a close.
  if (open) {
    shutdown(s, SD_SEND);
    closesocket(s);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ++finished_;
  changed_.notify_all();
}

// Answers false once the socket is gone (closed or reset by the script).
bool ScriptedServer::Run(int index, SOCKET s, const Peer::Step& step) {
  switch (step.kind) {
    case Peer::Step::SEND: {
      // With 10 bytes and a piece size of 4, this sends 4, 4 and 2 bytes, pausing only after the
      // first two; a stop during a pause drops the rest.
      size_t piece = step.count ? step.count : step.bytes.size();
      for (size_t at = 0; at < step.bytes.size() && !stopping_; at += piece) {
        size_t n = std::min(piece, step.bytes.size() - at);
        if (send(s, step.bytes.data() + at, static_cast<int>(n), 0) != static_cast<int>(n)) return true;
        if (step.ms && at + n < step.bytes.size() && StopRequested(step.ms)) return true;
      }
      return true;
    }
    case Peer::Step::READ_REQUEST:
      ReadInto(index, s, 0, "\r\n\r\n");
      return true;
    case Peer::Step::READ_BYTES:
      ReadInto(index, s, step.count, nullptr);
      return true;
    case Peer::Step::PAUSE:
      StopRequested(step.ms);
      return true;
    case Peer::Step::STALL:
      StopRequested(kPeerTimeoutMs);
      return true;
    case Peer::Step::WAIT:
      // Polls the gate every 10 ms, for at most kPeerTimeoutMs counted in those 10 ms steps.
      for (unsigned waited = 0; waited < kPeerTimeoutMs && !step.gate->IsOpen(); waited += 10)
        if (StopRequested(10)) return true;
      return true;
    case Peer::Step::CLOSE:
      shutdown(s, SD_SEND);
      closesocket(s);
      return false;
    case Peer::Step::SERVE:
      // Each round hands the responder the bytes received since the previous request. A timeout or
      // a peer close ends the step, while a Close or Reset among the replies ends the connection.
      for (int served = 0; served < kMaxServed && !stopping_; ++served) {
        size_t start = Received(index).size();
        if (!ReadInto(index, s, 0, "\r\n\r\n")) return true;
        for (const Peer::Step& reply : step.responder(Received(index).substr(start)))
          if (!Run(index, s, reply)) return false;
      }
      return true;
    case Peer::Step::RESET: {
      // Linger on with a zero timeout makes closesocket abort the connection with an RST instead
      // of a FIN.
      linger reset{1, 0};
      setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
      closesocket(s);
      return false;
    }
  }
  return true;
}

// Reads until this connection has received `atLeast` more bytes, or `until` appears in
// what it received; false on timeout or close.
bool ScriptedServer::ReadInto(int index, SOCKET s, size_t atLeast, const char* until) {
  size_t start = Received(index).size();
  char buffer[4096];
  for (;;) {
    std::string got = Received(index);
    if (until && got.find(until, start) != std::string::npos) return true;
    // Only bytes past start count toward atLeast; when until is given, atLeast is ignored.
    if (!until && got.size() - start >= atLeast) return true;
    int n = recv(s, buffer, sizeof buffer, 0);
    // recv answers 0 on the peer's FIN and SOCKET_ERROR when the receive timeout expires.
    if (n <= 0 || stopping_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    received_[index].append(buffer, n);
  }
}

// Binds port 0 to get a free port, then closes the socket so that nothing listens there.
uint16_t RefusingPort() {
  WinsockScope winsock;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = Loopback(0);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  return ntohs(a.sin_port);
}
