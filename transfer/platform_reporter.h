// CPlatFormReporter: tells the maker's agent server how many bytes of which files the
// direct download fetched. Batches of report records queue up and go out over one
// agent connection, one message per batch; the connection closes once a reply finds
// nothing left to send. Everything runs on the library's worker thread under the
// network lock.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "netcore/agent_layer.h"
#include "netcore/smart_ptr.h"
#include "transfer/server_hosts.h"

#pragma pack(push, 1)
struct ReportRecord {
  char jobKey[33];
  char urls[256];
  int64_t received;
  uint8_t flag;
};
#pragma pack(pop)
static_assert(sizeof(ReportRecord) == kAgentRecordSize, "a report record is sent as it is");

struct ReportBatch {
  int32_t count;
  const ReportRecord* records;
};

// Fills one record from zero: job name and URL list cut to their fields (each keeps its
// NUL, nothing spills into the next field), bytes received, flag 1. Null texts are empty.
void FillReportRecord(ReportRecord* record, const char* jobName, const char* urls, int64_t received);

class CPlatFormReporter : public nwIAgentListener {
 public:
  CPlatFormReporter();
  CPlatFormReporter(const char* host, uint16_t port);
  ~CPlatFormReporter();
  CPlatFormReporter(const CPlatFormReporter&) = delete;
  CPlatFormReporter& operator=(const CPlatFormReporter&) = delete;

  // Queues a copy of the batch (an empty one is ignored). On a connection already up
  // the queue goes out at once; otherwise it goes out once a connection is made.
  void Report(const ReportBatch* batch);

  // Batches not yet handed to a connection.
  int QueuedBatches() const { return static_cast<int>(queue_.size()); }
  bool HasConnection() const { return static_cast<bool>(connection_); }

  void OnConnected(int ctx) override;
  void OnReply(int ctx, uint8_t status) override;
  void OnClosed(int ctx) override;
  void OnConnectFailed(int ctx) override;
  void OnTimeout(int ctx) override;

 private:
  void ConnectAgent();
  void ConnectTo(uint32_t address);
  static void OnAgentFound(void* self, uint32_t address);
  void SendQueued();
  // The close comes back as OnClosed, which lets the connection go.
  void CloseConnection();
  // Detaches from the connection, closes it if it is not closed yet, and hands it to
  // the collector.
  void ReleaseConnection();

  std::string host_;
  uint16_t port_;
  vmSmartPtr connection_;
  uint32_t lookup_ = 0;  // the agent host's look-up on its way, 0 for none
  bool connected_ = false;
  std::deque<std::vector<ReportRecord>> queue_;
};
