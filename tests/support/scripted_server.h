// ScriptedServer: a TCP server on 127.0.0.1 (ephemeral port) for tests, standing in for
// the CDN, the update server, the agent server or any other peer. Each accepted
// connection plays the next script handed to AddConnection, in order, on a thread of
// its own; a connection beyond the scripts is closed at once. Everything a connection
// received is recorded, so tests can compare request bytes exactly.
//
//   ScriptedServer server;
//   server.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 200 OK\r\n..."), Peer::Close()});
//   ... point the code under test at 127.0.0.1:server.Port() ...
//   EXPECT_EQ("GET /a HTTP/1.1\r\n...", server.Received(0));
//
// Steps: Send bytes (optionally in pieces with a pause between them), read a request
// (until the blank line ending its headers), read a number of bytes, pause, stall (stay
// silent until the server stops), wait until the test opens a gate, close (FIN) or
// reset (RST), or serve: read request after request on the connection and play for each
// the steps a function answers (a web server whose answers depend on the request, such
// as ranges). Every blocking wait is bounded (kPeerTimeoutMs) and the destructor ends
// all connection threads.
#pragma once
#include <winsock2.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Holds the connections whose scripts wait for it until the test opens it.
class PeerGate {
 public:
  void Open() { open_ = true; }
  bool IsOpen() const { return open_; }

 private:
  std::atomic<bool> open_{false};
};

namespace Peer {

struct Step;
// The steps that answer one request (its text up to and including the blank line).
using Responder = std::function<std::vector<Step>(const std::string& request)>;

struct Step {
  enum Kind { SEND, READ_REQUEST, READ_BYTES, PAUSE, STALL, WAIT, CLOSE, RESET, SERVE } kind;
  std::string bytes;
  size_t count = 0;     // READ_BYTES: how many; SEND: piece size (0 = all at once)
  unsigned ms = 0;      // PAUSE, and SEND: pause between pieces
  Responder responder;  // SERVE
  std::shared_ptr<PeerGate> gate;  // WAIT
};

Step Send(std::string bytes, size_t pieceSize = 0, unsigned pauseMs = 0);
Step ReadRequest();
Step ReadBytes(size_t count);
Step Pause(unsigned ms);
Step Stall();
// Waits until the gate is open (at most kPeerTimeoutMs).
Step Wait(std::shared_ptr<PeerGate> gate);
Step Close();
Step Reset();
// Until the peer closes: read a request, play the responder's steps for it.
Step Serve(Responder responder);

}  // namespace Peer

constexpr unsigned kPeerTimeoutMs = 15000;

class ScriptedServer {
 public:
  // backlog: the listen queue; a small one with connections left unaccepted makes a
  // peer that never answers a connect. port: 0 for an ephemeral one, or a port a test
  // kept free (RefusingPort) to play a server that comes up late.
  explicit ScriptedServer(int backlog = SOMAXCONN, uint16_t port = 0);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t Port() const { return port_; }
  void AddConnection(std::vector<Peer::Step> script);
  // Played by every connection beyond the scripts added (instead of a close at once).
  void ServeEveryConnection(std::vector<Peer::Step> script);
  // Stops accepting: later connects wait in the listen queue.
  void PauseAccepting() { accepting_ = false; }

  int Accepted() const;
  // Bytes received on the i-th accepted connection so far.
  std::string Received(int i) const;
  // Waits until i connections were accepted and have finished their scripts.
  bool WaitFinished(int count, unsigned timeoutMs) const;

 private:
  void AcceptLoop();
  void Play(int index, SOCKET s, std::vector<Peer::Step> script);
  bool Run(int index, SOCKET s, const Peer::Step& step);
  bool ReadInto(int index, SOCKET s, size_t atLeast, const char* until);
  bool StopRequested(unsigned ms);

  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> accepting_{true};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<std::vector<Peer::Step>> scripts_;
  std::vector<Peer::Step> defaultScript_;
  std::vector<std::string> received_;
  int finished_ = 0;
  std::thread acceptThread_;
  std::vector<std::thread> connections_;
};

// A loopback port that refuses connections (nothing listens on it).
uint16_t RefusingPort();

// Winsock for the test process itself (the code under test starts its own).
class WinsockScope {
 public:
  WinsockScope();
  ~WinsockScope();
};
