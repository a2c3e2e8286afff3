// The engine's side of the one client connection: messages go out framed, whole and in
// the order they were sent, from any thread. Each client that attaches gets a new
// generation; a message meant for an earlier client (a job of a client that went) is
// dropped instead of reaching the next one.
#pragma once
#include <winsock2.h>

#include <cstdint>
#include <mutex>
#include <vector>

class CClientLink {
 public:
  // Answers the new client's generation.
  uint32_t Attach(SOCKET client);
  void Detach();
  // False when that client is gone or the send failed (the connection is then shut
  // down, and the reader sees it close).
  bool Send(uint32_t generation, uint16_t command, const std::vector<uint8_t>& payload);

 private:
  std::mutex mutex_;
  SOCKET socket_ = INVALID_SOCKET;
  uint32_t generation_ = 0;
};
