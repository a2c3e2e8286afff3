/*
 * Queues batches of report records and delivers them over one agent-layer connection that is
 * opened on demand. Report copies each batch into queue_. If no connection or look-up is under
 * way, ConnectAgent resolves host_: a numeric address connects at once, any other name goes
 * through an asynchronous look-up that ends in OnAgentFound. ConnectTo then opens the layer and
 * connects. OnConnected sends every queued batch, one SendReports call per batch. A reply that
 * finds the queue empty closes the connection, and OnClosed detaches from it and releases it. The
 * flags connected_, connection_ and lookup_ decide whether Report sends now, waits, or starts a
 * connection.
 */
#include "transfer/platform_reporter.h"

#include <winsock2.h>

#include <cstring>

#include "netcore/host_lookup.h"
#include "netcore/layer_connection.h"
#include "netcore/qos_context.h"

namespace {

constexpr int kAgentTimeoutSeconds = 5;
// The events asked for are a failed connect and an idle timeout, and both time limits are
// kAgentTimeoutSeconds.
const nwConnectionSettings kAgentConnection = {QOS_ACTION_HIGH, QOS_EVENT_CONNECT_FAILED | QOS_EVENT_IDLE_TIMEOUT,
                                               kAgentTimeoutSeconds, kAgentTimeoutSeconds};

void CopyText(char* field, size_t size, const char* text) {
  // strncpy copies at most size - 1 bytes and never touches the last byte, so the terminator comes
  // from FillReportRecord's memset. A 40-character job name in the 33-byte jobKey keeps 32
  // characters and the zero byte. A null text leaves the zeroed field empty.
  if (text) std::strncpy(field, text, size - 1);
}

vmIQoSContext* Context(const vmSmartPtr& connection) { return connection.As<vmIQoSContext>(); }

vmIAgentLayer* AgentLayer(const vmSmartPtr& connection) {
  // A null connection gives null, so ReleaseConnection can run when there is no connection.
  // Otherwise the context's top layer is taken as the agent layer that ConnectTo opened.
  return connection ? static_cast<vmIAgentLayer*>(Context(connection)->GetTopLayer()) : nullptr;
}

}  // namespace

void FillReportRecord(ReportRecord* record, const char* jobName, const char* urls, int64_t received) {
  // Zeroing first gives each text field its terminator and zero padding, because the packed record
  // is sent byte for byte.
  std::memset(record, 0, sizeof *record);
  CopyText(record->jobKey, sizeof record->jobKey, jobName);
  CopyText(record->urls, sizeof record->urls, urls);
  record->received = received;
  record->flag = 1;
}

CPlatFormReporter::CPlatFormReporter() : CPlatFormReporter(kAgentServerHost, kAgentServerPort) {}

CPlatFormReporter::CPlatFormReporter(const char* host, uint16_t port) : host_(host), port_(port) {}

CPlatFormReporter::~CPlatFormReporter() {
  // A pending look-up holds this object as its callback argument, so it is cancelled before the
  // object goes.
  if (lookup_) cpCancelHostLookup(lookup_);
  ReleaseConnection();
}

void CPlatFormReporter::Report(const ReportBatch* batch) {
  if (!batch || batch->count <= 0 || !batch->records) return;
  // The records are copied, so the caller's array need not outlive the call.
  queue_.emplace_back(batch->records, batch->records + batch->count);
  if (connected_) {
    SendQueued();
    return;
  }
  // A connection is started only when none exists and no look-up is pending. In every other case
  // the batch waits for OnConnected to send it.
  if (!connection_ && !lookup_) ConnectAgent();
}

void CPlatFormReporter::ConnectAgent() {
  uint32_t address = 0;
  if (cpNumericAddress(host_.c_str(), &address)) return ConnectTo(address);
  lookup_ = cpStartHostLookup(host_.c_str(), OnAgentFound, this);
}

void CPlatFormReporter::OnAgentFound(void* self, uint32_t address) {
  auto* reporter = static_cast<CPlatFormReporter*>(self);
  // This is cleared first, so Report and the destructor see no look-up pending. The connection_
  // check below keeps a second connection from being opened.
  reporter->lookup_ = 0;
  // An unknown host leaves the queue waiting for a later Report rather than
  // connecting to address 0, which the socket layer may take for this machine.
  if (address && !reporter->connection_) reporter->ConnectTo(address);
}

void CPlatFormReporter::ConnectTo(uint32_t address) {
  NetAddress to{address, port_};
  // When no layer comes back, nothing connects and the batches stay queued.
  auto* layer = static_cast<vmIAgentLayer*>(nwOpenLayerConnection(connection_, kAgentConnection, TID_AGENT_LAYER));
  if (!layer) return;
  // The listener is set before Connect, so the connect result reaches this object.
  layer->SetListener(this, 0);
  Context(connection_)->Connect(&to);
}

void CPlatFormReporter::SendQueued() {
  while (!queue_.empty() && connection_) {
    // Each batch is moved out and popped before it is sent. The loop stops if connection_ becomes
    // empty partway through.
    std::vector<ReportRecord> batch = std::move(queue_.front());
    queue_.pop_front();
    AgentLayer(connection_)->SendReports(static_cast<uint32_t>(batch.size()), batch.data());
  }
}

void CPlatFormReporter::OnConnected(int) {
  connected_ = true;
  SendQueued();
}

void CPlatFormReporter::OnReply(int, uint8_t) {
  // While batches remain, the connection stays open; a reply with nothing queued closes it.
  if (queue_.empty()) CloseConnection();
}

void CPlatFormReporter::OnClosed(int) { ReleaseConnection(); }

void CPlatFormReporter::OnConnectFailed(int) { CloseConnection(); }

void CPlatFormReporter::OnTimeout(int) { CloseConnection(); }

void CPlatFormReporter::CloseConnection() {
  // The local copy keeps the connection alive while Close runs, because the close path releases
  // connection_.
  vmSmartPtr connection = connection_;  // the close releases connection_ on the way
  if (connection) Context(connection)->Close();
}

void CPlatFormReporter::ReleaseConnection() {
  connected_ = false;
  // The listener is detached before the release, so the connection cannot call back into this
  // object afterwards.
  if (vmIAgentLayer* layer = AgentLayer(connection_)) layer->SetListener(nullptr, 0);
  nwReleaseConnection(connection_);
}
