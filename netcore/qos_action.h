// Bandwidth actions: the object that performs a connection's socket reads and writes
// and decides how many bytes it may move right now. High moves bytes without limit;
// the LowServer family draws on the registry's two process-wide budgets per second;
// the Own family gives each connection its own budget per second. The registry's
// per-second tick refills the budgets and wakes held-back connections.
#pragma once
#include <cstdint>
#include <vector>

#include "netcore/qos_interfaces.h"
#include "netcore/socket_record.h"

struct cpSendBlock {
  std::vector<uint8_t> data;
  uint32_t position = 0;
  uint32_t End() const { return static_cast<uint32_t>(data.size()); }
  bool Done() const { return position >= End(); }
};

// The connection's I/O state that its action works on.
struct cpConnectionIo {
  cpSocketRecord* socket = nullptr;
  cpSendBlock* current = nullptr;
  std::vector<uint8_t> received;
};

// One of the registry's budgets: a limit per second and what was granted this second.
struct cpBandwidthBudget {
  uint32_t limit;
  uint32_t granted;
};

// Reads stop after this much per readable notification: the connection arms the
// socket again, Winsock posts another notification while data remains, and the
// return to the message loop lets timers and other sockets run while a fast sender
// keeps the socket readable. Under Wine re-arming costs about fifteen 1024-byte
// reads, so a smaller bound would cost throughput.
constexpr uint32_t kMaxReadPerNotification = 256 * 1024;
constexpr uint32_t kReadPiece = 1024;
constexpr uint32_t kWritePiece = 4096;

class cpCQoSContextAction {
 public:
  explicit cpCQoSContextAction(cpConnectionIo* io) : io_(io) {}
  virtual ~cpCQoSContextAction() = default;
  cpCQoSContextAction(const cpCQoSContextAction&) = delete;
  cpCQoSContextAction& operator=(const cpCQoSContextAction&) = delete;

  virtual int GetType() const = 0;
  // Reads what the socket has (and the budget allows) into the receive buffer.
  virtual uint32_t ReceiveAvailable() = 0;
  // Writes the current block; false on a socket error other than would-block.
  virtual bool SendPending(int* written) = 0;
  virtual bool TakeSendHeld() { return false; }
  virtual bool TakeReceiveHeld() { return false; }
  // True while the receive budget is spent: reads wait for the tick that refills it.
  virtual bool ReceiveHeld() const { return false; }
  virtual void SetLimit(int direction, const int* bytesPerSecond) {}
  // totals[0] receive, totals[1] send: what this action was granted this second.
  virtual void Tick(int totals[2]) {}

 protected:
  // One recv into the receive buffer; answers the bytes read (0 on error or end).
  uint32_t ReadPiece(uint32_t most);
  cpConnectionIo* io_;
};

class cpCQoSHighContextAction : public cpCQoSContextAction {
 public:
  using cpCQoSContextAction::cpCQoSContextAction;
  int GetType() const override { return QOS_ACTION_HIGH; }
  uint32_t ReceiveAvailable() override;
  bool SendPending(int* written) override;
};

// One direction's quota of a Low-family action.
class cpQuota {
 public:
  enum Kind { UNLIMITED, GLOBAL, OWN };
  cpQuota(Kind kind, cpBandwidthBudget* global) : kind_(kind), global_(global) {}

  uint32_t Take(uint32_t requested);
  void Return(uint32_t n);
  // Takes effect at the next tick: an Own budget starts empty. That is what keeps a
  // run of short connections (the file session opens one per file) within the limit.
  void SetLimit(uint32_t bytesPerSecond);
  // Own quota: reports what was used and starts a new second.
  void Tick(int* total);

 private:
  Kind kind_;
  cpBandwidthBudget* global_;
  uint32_t limit_ = 0;
  uint32_t remaining_ = 0;
  uint32_t used_ = 0;
};

class cpCQoSLowContextAction : public cpCQoSContextAction {
 public:
  uint32_t ReceiveAvailable() override;
  bool SendPending(int* written) override;
  bool TakeSendHeld() override;
  bool TakeReceiveHeld() override;
  bool ReceiveHeld() const override { return receiveHeld_; }
  void SetLimit(int direction, const int* bytesPerSecond) override;
  void Tick(int totals[2]) override;
  int GetType() const override { return type_; }

  uint32_t TakeReceiveQuota(uint32_t requested) { return receive_.Take(requested); }
  uint32_t TakeSendQuota(uint32_t requested) { return send_.Take(requested); }
  void ReturnReceiveQuota(uint32_t n) { receive_.Return(n); }
  void ReturnSendQuota(uint32_t n) { send_.Return(n); }

 protected:
  cpCQoSLowContextAction(cpConnectionIo* io, int type, cpQuota receive, cpQuota send)
      : cpCQoSContextAction(io), type_(type), receive_(receive), send_(send) {}

 private:
  int type_;
  cpQuota receive_;
  cpQuota send_;
  bool sendHeld_ = false;
  bool receiveHeld_ = false;
};

class cpCQoSLowServerContextAction : public cpCQoSLowContextAction {
 public:
  cpCQoSLowServerContextAction(cpConnectionIo* io, cpBandwidthBudget* rx, cpBandwidthBudget* tx)
      : cpCQoSLowContextAction(io, QOS_ACTION_LOW_SERVER, {cpQuota::GLOBAL, rx}, {cpQuota::GLOBAL, tx}) {}
};

class cpCQoSLowServerReceiveOnlyContextAction : public cpCQoSLowContextAction {
 public:
  cpCQoSLowServerReceiveOnlyContextAction(cpConnectionIo* io, cpBandwidthBudget* rx)
      : cpCQoSLowContextAction(io, QOS_ACTION_LOW_SERVER_RECEIVE_ONLY, {cpQuota::GLOBAL, rx}, {cpQuota::UNLIMITED, nullptr}) {}
};

class cpCQoSLowServerSendOnlyContextAction : public cpCQoSLowContextAction {
 public:
  cpCQoSLowServerSendOnlyContextAction(cpConnectionIo* io, cpBandwidthBudget* tx)
      : cpCQoSLowContextAction(io, QOS_ACTION_LOW_SERVER_SEND_ONLY, {cpQuota::UNLIMITED, nullptr}, {cpQuota::GLOBAL, tx}) {}
};

class cpCQoSOwnContextAction : public cpCQoSLowContextAction {
 public:
  explicit cpCQoSOwnContextAction(cpConnectionIo* io)
      : cpCQoSLowContextAction(io, QOS_ACTION_OWN, {cpQuota::OWN, nullptr}, {cpQuota::OWN, nullptr}) {}
};

class cpCQoSOwnReceiveOnlyContextAction : public cpCQoSLowContextAction {
 public:
  explicit cpCQoSOwnReceiveOnlyContextAction(cpConnectionIo* io)
      : cpCQoSLowContextAction(io, QOS_ACTION_OWN_RECEIVE_ONLY, {cpQuota::OWN, nullptr}, {cpQuota::UNLIMITED, nullptr}) {}
};

class cpCQoSOwnSendOnlyContextAction : public cpCQoSLowContextAction {
 public:
  explicit cpCQoSOwnSendOnlyContextAction(cpConnectionIo* io)
      : cpCQoSLowContextAction(io, QOS_ACTION_OWN_SEND_ONLY, {cpQuota::UNLIMITED, nullptr}, {cpQuota::OWN, nullptr}) {}
};

// The action of a type 1-7 working on io, or null for another type. The LowServer
// types draw on the given process-wide budgets.
cpCQoSContextAction* cpCreateQoSAction(int type, cpConnectionIo* io, cpBandwidthBudget* receiveBudget,
                                       cpBandwidthBudget* sendBudget);
