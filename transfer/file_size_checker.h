// CFileSizeChecker learns how many bytes a job will bring before its transfer starts:
// files of known size are summed, and each file of unknown size is probed with a plain
// GET by a CSizeCheckSession, which reads the status and Content-Length, checks them
// against the free space of the target drive and closes without reading the body. At
// most five probes run at a time. The outcome is one totals record or one failure.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netcore/http_client_layer.h"
#include "netcore/smart_ptr.h"
#include "transfer/session_file_entry.h"

struct SizeTotals {
  int64_t totalSize;
  int64_t totalReceived;
  int32_t fileCount;
};

// Failure codes of a size check.
constexpr int SIZE_CHECK_DISK_SHORT = 513;
constexpr int SIZE_CHECK_FAILED = 517;

// The checker's owner. Calls arrive with the network lock held: on the worker thread,
// or inside Check when no file needs a probe. Either call is the checker's last act, so
// the owner may delete the checker, and with it every probe, inside it.
class ICheckerEventListener {
 public:
  virtual void OnSizeCheckDone(void* ctx, const SizeTotals* totals) = 0;
  virtual void OnSizeCheckFailed(void* ctx, int code, const char* urlText) = 0;

 protected:
  ~ICheckerEventListener() = default;
};

class CSizeCheckSession;

// The probe's owner, the checker, on the worker thread with the network lock held.
// Raising either call is the probe's last act: the checker may delete the probe in it.
class ISizeCheckSessionEventListener {
 public:
  virtual void OnSizeKnown(CSizeCheckSession* probe) = 0;
  virtual void OnSizeFailed(CSizeCheckSession* probe, int code, const char* urlText) = 0;

 protected:
  ~ISizeCheckSessionEventListener() = default;
};

// One probe: at most three requests per mirror, then the next mirror.
class CSizeCheckSession : public nwCHttpClientExEventListener {
 public:
  CSizeCheckSession(SessionFileEntry* entry, ISizeCheckSessionEventListener* listener);
  ~CSizeCheckSession();
  CSizeCheckSession(const CSizeCheckSession&) = delete;
  CSizeCheckSession& operator=(const CSizeCheckSession&) = delete;

  void Start();
  const SessionFileEntry* Entry() const { return entry_; }

  void OnHeaders(int) override;
  uint32_t OnBody(int, const uint8_t*, uint32_t length) override;
  void OnClosed(int) override;
  void OnConnectFailed(int) override;
  void OnTimeout(int) override;

 private:
  void SendProbe();
  void Fail(int code);

  vmSmartPtr connection_;
  SessionFileEntry* entry_;
  CMirrorAttempts attempts_;
  ISizeCheckSessionEventListener* listener_;
};

// Where a check stands: idle -> checking (Check) -> done or failed. Either outcome is
// reported once; what probes still report afterwards is dropped.
enum SizeCheckState { SC_IDLE, SC_CHECKING, SC_DONE, SC_FAILED };

class CFileSizeChecker : public ISizeCheckSessionEventListener {
 public:
  static constexpr int kMaxActiveProbes = 5;

  CFileSizeChecker(ICheckerEventListener* listener, void* ctx) : listener_(listener), ctx_(ctx) {}
  ~CFileSizeChecker();
  CFileSizeChecker(const CFileSizeChecker&) = delete;
  CFileSizeChecker& operator=(const CFileSizeChecker&) = delete;

  // Results may arrive before Check returns.
  void Check(const std::vector<JobFileEntry>& files);
  void SetListener(ICheckerEventListener* listener) { listener_ = listener; }
  int ActiveProbes() const { return static_cast<int>(active_.size()); }
  // The files that were probed, with the sizes learned so far.
  const std::vector<SessionFileEntry>& Probed() const { return pending_; }

  void OnSizeKnown(CSizeCheckSession* probe) override;
  void OnSizeFailed(CSizeCheckSession* probe, int code, const char* urlText) override;

 private:
  void StartProbes();
  // The one place the state changes.
  void EnterState(SizeCheckState next);

  ICheckerEventListener* listener_;
  void* ctx_;
  SizeCheckState state_ = SC_IDLE;
  std::vector<SessionFileEntry> pending_;
  std::vector<std::unique_ptr<CSizeCheckSession>> active_;
  int started_ = 0;
  int finished_ = 0;
  int knownCount_ = 0;
  int64_t knownSize_ = 0;
  int64_t knownReceived_ = 0;
};
