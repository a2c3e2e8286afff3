/*
 * Performs each connection's socket reads and writes in fixed pieces. The High action moves as
 * much as the socket takes, while the Low family asks a per-direction cpQuota before every piece.
 * A quota is either unlimited, drawn from a shared cpBandwidthBudget, or the action's own
 * per-second allowance. When a quota runs dry the action sets a held flag and stops, and the
 * per-second tick clears that flag through TakeReceiveHeld/TakeSendHeld so the connection can
 * re-arm its socket.
 */
#include "netcore/qos_action.h"

#include <algorithm>

namespace {

bool WouldBlock() { return vmIsError(cpMapSocketError(WSAGetLastError()), CP_E_WOULDBLOCK); }

}  // namespace

// Each call reads at most min(most, 1024) bytes through a stack buffer, so io_->received grows by
// at most one piece per call.
uint32_t cpCQoSContextAction::ReadPiece(uint32_t most) {
  uint8_t scratch[kReadPiece];
  int n = recv(io_->socket->handle, reinterpret_cast<char*>(scratch), static_cast<int>(std::min(most, kReadPiece)), 0);
  if (n <= 0) return 0;
  io_->received.insert(io_->received.end(), scratch, scratch + n);
  return static_cast<uint32_t>(n);
}

uint32_t cpCQoSHighContextAction::ReceiveAvailable() {
  uint32_t total = 0;
  // Stops once 256 KiB are read or a recv returns 0, which covers no data, error and orderly close
  // alike.
  while (total < kMaxReadPerNotification) {
    uint32_t n = ReadPiece(kReadPiece);
    if (n == 0) break;
    total += n;
  }
  return total;
}

bool cpCQoSHighContextAction::SendPending(int* written) {
  *written = 0;
  cpSendBlock* block = io_->current;
  // Returns without arming the socket when there is nothing to write.
  if (!block || block->data.empty()) return true;
  while (!block->Done()) {
    int piece = static_cast<int>(std::min(block->End() - block->position, kWritePiece));
    int n = send(io_->socket->handle, reinterpret_cast<const char*>(block->data.data() + block->position), piece, 0);
    if (n > 0) {
      *written += n;
      block->position += n;
      continue;
    }
    // A would-block or zero-byte send ends the loop normally, and the socket is armed so a
    // writable notification resumes the block.
    if (n == 0 || WouldBlock()) break;
    return false;
  }
  cpArmSelect(io_->socket);
  return true;
}

uint32_t cpQuota::Take(uint32_t requested) {
  switch (kind_) {
    case UNLIMITED:
      return requested;
    case GLOBAL: {
      // Example: limit 100, granted 90, requested 1024 gives 10, granted becomes 100, and the next
      // Take answers 0 until the budget is reset.
      if (global_->granted >= global_->limit) return 0;
      uint32_t granted = std::min(requested, global_->limit - global_->granted);
      global_->granted += granted;
      return granted;
    }
    case OWN: {
      uint32_t granted = std::min(requested, remaining_);
      remaining_ -= granted;
      used_ += granted;
      return granted;
    }
  }
  return 0;
}

void cpQuota::Return(uint32_t n) {
  if (kind_ == GLOBAL) {
    // Clamped so granted cannot wrap below zero.
    global_->granted -= std::min(n, global_->granted);
  } else if (kind_ == OWN) {
    n = std::min(n, used_);
    used_ -= n;
    remaining_ += n;
  }
}

void cpQuota::SetLimit(uint32_t bytesPerSecond) { limit_ = bytesPerSecond; }

void cpQuota::Tick(int* total) {
  // Only an Own quota refills here; Unlimited and Global quotas are left as they are.
  if (kind_ != OWN) return;
  *total += static_cast<int>(used_);
  used_ = 0;
  remaining_ = limit_;
}

uint32_t cpCQoSLowContextAction::ReceiveAvailable() {
  uint32_t total = 0;
  while (total < kMaxReadPerNotification) {
    uint32_t quota = TakeReceiveQuota(kReadPiece);
    if (quota == 0) {
      receiveHeld_ = true;
      return total;
    }
    uint32_t n = ReadPiece(quota);
    // The unread part of the grant goes back. For example, a 1024-byte grant with 300 bytes read
    // returns 724.
    ReturnReceiveQuota(quota - n);
    if (n == 0) break;
    total += n;
  }
  return total;
}

bool cpCQoSLowContextAction::SendPending(int* written) {
  *written = 0;
  cpSendBlock* block = io_->current;
  // While held, nothing is sent and the socket is not armed, so sending waits for the tick that
  // clears the flag.
  if (!block || sendHeld_) return true;
  while (!block->Done()) {
    uint32_t quota = TakeSendQuota(std::min(block->End() - block->position, kWritePiece));
    if (quota == 0) {
      sendHeld_ = true;
      return true;
    }
    int n = send(io_->socket->handle, reinterpret_cast<const char*>(block->data.data() + block->position),
                 static_cast<int>(quota), 0);
    if (n > 0) {
      // A partial write keeps the whole quota.
      *written += n;
      block->position += n;
      continue;
    }
    // A failed or empty send consumed nothing, so the whole grant is returned.
    ReturnSendQuota(quota);
    if (n == 0 || WouldBlock()) break;
    return false;
  }
  cpArmSelect(io_->socket);
  return true;
}

bool cpCQoSLowContextAction::TakeSendHeld() {
  // Reading clears the flag, so each held state is reported once.
  bool held = sendHeld_;
  sendHeld_ = false;
  return held;
}

bool cpCQoSLowContextAction::TakeReceiveHeld() {
  bool held = receiveHeld_;
  receiveHeld_ = false;
  return held;
}

void cpCQoSLowContextAction::SetLimit(int direction, const int* bytesPerSecond) {
  if (!bytesPerSecond) return;
  // Only an Own quota has a limit of its own; the others ignore it.
  uint32_t limit = static_cast<uint32_t>(std::max(*bytesPerSecond, 0));
  (direction == 0 ? receive_ : send_).SetLimit(limit);
}

void cpCQoSLowContextAction::Tick(int totals[2]) {
  receive_.Tick(&totals[0]);
  send_.Tick(&totals[1]);
}

cpCQoSContextAction* cpCreateQoSAction(int type, cpConnectionIo* io, cpBandwidthBudget* receiveBudget,
                                       cpBandwidthBudget* sendBudget) {
  // Only the LowServer types keep the budget pointers. The Own types ignore them.
  switch (type) {
    case QOS_ACTION_HIGH:
      return new cpCQoSHighContextAction(io);
    case QOS_ACTION_LOW_SERVER:
      return new cpCQoSLowServerContextAction(io, receiveBudget, sendBudget);
    case QOS_ACTION_LOW_SERVER_RECEIVE_ONLY:
      return new cpCQoSLowServerReceiveOnlyContextAction(io, receiveBudget);
    case QOS_ACTION_LOW_SERVER_SEND_ONLY:
      return new cpCQoSLowServerSendOnlyContextAction(io, sendBudget);
    case QOS_ACTION_OWN:
      return new cpCQoSOwnContextAction(io);
    case QOS_ACTION_OWN_RECEIVE_ONLY:
      return new cpCQoSOwnReceiveOnlyContextAction(io);
    case QOS_ACTION_OWN_SEND_ONLY:
      return new cpCQoSOwnSendOnlyContextAction(io);
    default:
      return nullptr;
  }
}
