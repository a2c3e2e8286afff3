/*
 * Sends framed engine messages to the one attached client socket. Framing is done outside the
 * lock, and the generation check plus the whole send loop run under the same mutex, so concurrent
 * senders never interleave bytes. Attach and Detach each move the generation on, which makes every
 * older generation fail the check.
 */
#include "engine/client_link.h"

#include "netcore/engine_messages.h"
#include "netcore/framing.h"

namespace {
// A client that stops reading holds up the sender this long at most.
constexpr DWORD kSendTimeoutMs = 10000;
}

uint32_t CClientLink::Attach(SOCKET client) {
  std::lock_guard<std::mutex> lock(mutex_);
  DWORD ms = kSendTimeoutMs;
  // The timeout makes a send to a client that stopped reading fail after ten seconds, which leads
  // to the shutdown below.
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  socket_ = client;
  return ++generation_;
}

void CClientLink::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  socket_ = INVALID_SOCKET;
  ++generation_;
}

bool CClientLink::Send(uint32_t generation, uint16_t command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> message =
      nwBuildFramedMessage(kEngineCategory, command, payload.data(), static_cast<uint32_t>(payload.size()));
  std::lock_guard<std::mutex> lock(mutex_);
  // The message is still built when the client is gone; only the socket write is skipped.
  if (socket_ == INVALID_SOCKET || generation != generation_) return false;
  size_t at = 0;
  while (at < message.size()) {
    // send may write only part of the buffer, so the loop continues from the offset it reached.
    int n = send(socket_, reinterpret_cast<const char*>(message.data()) + at, static_cast<int>(message.size() - at), 0);
    if (n <= 0) {
      shutdown(socket_, SD_BOTH);
      return false;
    }
    at += n;
  }
  return true;
}
