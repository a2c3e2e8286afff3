/*
 * Sums the sizes of a file list by sending one GET per file to its first mirror and reading only
 * the headers. AddUrl adds a CCheckFile probe per file, Run starts up to five, and each reported
 * size starts the next unstarted probe. A probe that runs out of attempts, or whose host is
 * unreachable, ends the whole run. Finish deletes every probe before the owner hears the outcome.
 */
#include "transfer/file_checker.h"

#include "netcore/cp_mutex.h"
#include "netcore/http_connection.h"
#include "netcore/qos.h"
#include "netcore/qos_context.h"
#include "netcore/state_trace.h"

namespace {

const char* const kStateNames[] = {"collecting", "running", "done", "failed", "aborted"};
// No connect time-out of its own: the connection's default applies.
const nwConnectionSettings kCheckConnection = {QOS_ACTION_HIGH, QOS_EVENT_CONNECT_FAILED | QOS_EVENT_IDLE_TIMEOUT,
                                                   0, 3};

// Every probe start, probe event and deletion of probes holds the network lock; the
// checker is driven from the UI thread while its probes' events arrive on the worker.
class NetworkLock {
 public:
  NetworkLock() : lock_(cpCQoS::Instance() ? cpCQoS::Instance()->NetworkLock().As<cpCMutex>() : nullptr) {
    if (lock_) lock_->Lock();
  }
  ~NetworkLock() {
    if (lock_) lock_->Unlock();
  }
  NetworkLock(const NetworkLock&) = delete;
  NetworkLock& operator=(const NetworkLock&) = delete;

 private:
  cpCMutex* lock_;
};

}  // namespace

CCheckFile::~CCheckFile() {
  NetworkLock lock;
  nwCloseHttpConnection(connection_);
}

void CCheckFile::StartProbe() {
  NetworkLock lock;
  if (connection_) return;
  // The request is counted before the connection opens, so a request whose open or GET fails still
  // uses up an attempt.
  attempts_.CountRequest();
  vmIHttpClientExLayer* layer = nwOpenHttpConnection(connection_, kCheckConnection, this, 0);
  if (layer && nwStartHttpGet(connection_, attempts_.Url())) layer->SendGet();
}

void CCheckFile::Retry() {
  nwCloseHttpConnection(connection_);
  if (!attempts_.NextAttempt()) return listener_->OnProbeFailed(index_, attempts_.Url().c_str());
  StartProbe();
}

void CCheckFile::OnHeaders(int) {
  vmIHttpClientExLayer* layer = nwHttpLayerOf(connection_);
  int status = 0;
  uint64_t length = 0;
  if (layer) {
    layer->GetStatusCode(&status);
    layer->GetContentLength(&length);
  }
  // A status other than 200, or a length left at zero or negative after the cast, leads to another
  // attempt instead of a size.
  if (status != 200 || static_cast<int64_t>(length) <= 0) return Retry();
  // The connection closes before the listener call, since the checker may delete this probe inside
  // that call.
  nwCloseHttpConnection(connection_);
  listener_->OnProbeSize(index_, static_cast<int64_t>(length));
}

void CCheckFile::OnClosed(int) { Retry(); }

void CCheckFile::OnConnectFailed(int) { Retry(); }

void CCheckFile::OnTimeout(int) { Retry(); }

void CCheckFile::OnHostUnreachable(int) {
  nwCloseHttpConnection(connection_);
  listener_->OnProbeAborted(index_);
}

CFileChecker::~CFileChecker() { Reset(); }

int CFileChecker::AddUrl(const char* urls) {
  // During a run a new URL joins the running list; otherwise it starts collecting again, for
  // example after a finished run.
  if (state_ != FC_RUNNING) EnterState(FC_COLLECTING);
  std::string text = urls ? urls : "";
  // Only the text before the first '|' is kept: "a|b" probes "a", and text without '|' is used
  // whole.
  std::string first = text.substr(0, text.find('|'));
  probes_.emplace_back(new CCheckFile(this, static_cast<int>(probes_.size()), first));
  return 512;
}

void CFileChecker::Run() {
  NetworkLock lock;
  total_ = 0;
  finished_ = 0;
  EnterState(FC_RUNNING);
  // An empty list finishes at once, on the caller's thread, with a total of zero.
  if (probes_.empty()) return Finish(FC_DONE, nullptr);
  while (started_ < ProbeCount() && active_ < kMaxActiveProbes) StartNext();
}

void CFileChecker::StartNext() {
  ++active_;
  probes_[started_++]->StartProbe();
}

void CFileChecker::Reset() {
  NetworkLock lock;
  while (!probes_.empty()) probes_.pop_back();
  started_ = 0;
  active_ = 0;
}

void CFileChecker::OnProbeSize(int, int64_t size) {
  total_ += size;
  ++finished_;
  --active_;
  // When finished_ reaches the probe count, every size is in.
  if (finished_ >= ProbeCount()) return Finish(FC_DONE, nullptr);
  if (started_ < ProbeCount() && active_ < kMaxActiveProbes) StartNext();
}

void CFileChecker::OnProbeFailed(int, const char* url) { Finish(FC_FAILED, url); }

void CFileChecker::OnProbeAborted(int) { Finish(FC_ABORTED, nullptr); }

void CFileChecker::Finish(FileCheckState outcome, const char* url) {
  std::string text = url ? url : "";  // the probe that owns the text is deleted by Reset
  Reset();
  EnterState(outcome);
  if (!listener_) return;
  if (outcome == FC_DONE) listener_->OnCheckDone(total_);
  if (outcome == FC_FAILED) listener_->OnCheckFailed(text.c_str());
  if (outcome == FC_ABORTED) listener_->OnCheckAborted();
}

void CFileChecker::EnterState(FileCheckState next) {
  cpTraceTransition("file check", this, kStateNames[state_], kStateNames[next]);
  state_ = next;
}
