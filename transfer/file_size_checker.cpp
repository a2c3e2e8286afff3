/*
 * Finds a job's byte totals before its transfer. Check sums the files of known size and copies the
 * rest into pending_, and StartProbes keeps up to five CSizeCheckSession probes running over them.
 * Each probe stores its learned size in its pending_ entry and is then deleted by OnSizeKnown,
 * which starts the next one. Once every pending file is sized, the totals go to the listener; a
 * first failure is reported instead.
 */
#include "transfer/file_size_checker.h"

#include <algorithm>

#include "netcore/http_connection.h"
#include "netcore/qos_context.h"
#include "netcore/state_trace.h"
#include "transfer/disk_space.h"
#include "transfer/job_file_entry.h"

namespace {

const nwConnectionSettings kProbeConnection = {QOS_ACTION_HIGH, QOS_EVENT_CONNECT_FAILED | QOS_EVENT_IDLE_TIMEOUT,
                                                   3, 3};
const char* const kStateNames[] = {"idle", "checking", "done", "failed"};

}  // namespace

CSizeCheckSession::CSizeCheckSession(SessionFileEntry* entry, ISizeCheckSessionEventListener* listener)
    : entry_(entry), listener_(listener) {
  attempts_.Load(entry->urls);
}

CSizeCheckSession::~CSizeCheckSession() { nwCloseHttpConnection(connection_); }

void CSizeCheckSession::Start() { SendProbe(); }

void CSizeCheckSession::SendProbe() {
  if (connection_) return;
  vmIHttpClientExLayer* layer = nwOpenHttpConnection(connection_, kProbeConnection, this, 0);
  if (!layer) return;
  attempts_.CountRequest();
  if (!nwStartHttpGet(connection_, attempts_.Url())) return;
  layer->SendGet();
}

void CSizeCheckSession::Fail(int code) {
  // The entry's whole URL list is the text, as the user knows the file by it.
  listener_->OnSizeFailed(this, code, entry_->urls.c_str());
}

void CSizeCheckSession::OnHeaders(int) {
  vmIHttpClientExLayer* layer = nwHttpLayerOf(connection_);
  int status = 0;
  uint64_t length = 0;
  if (layer) layer->GetStatusCode(&status);
  // Any status but 200 fails the file at once, without trying another mirror.
  if (status != 200) return Fail(SIZE_CHECK_FAILED);
  layer->GetContentLength(&length);
  // The connection closes before the listener hears of it, as the checker may delete this probe
  // inside the call.
  nwCloseHttpConnection(connection_);
  int64_t size = static_cast<int64_t>(length);
  uint64_t free = FreeBytesForFolder(entry_->folder);
  // A length left at zero, or negative after the cast, fails. A 10 MB file needs more than 10 MB
  // free on its folder's drive, else the code is SIZE_CHECK_DISK_SHORT.
  if (size <= 0) return Fail(SIZE_CHECK_FAILED);
  if (free == static_cast<uint64_t>(size)) return Fail(SIZE_CHECK_FAILED);
  if (free < static_cast<uint64_t>(size)) return Fail(SIZE_CHECK_DISK_SHORT);
  entry_->size = size;
  listener_->OnSizeKnown(this);
}

uint32_t CSizeCheckSession::OnBody(int, const uint8_t*, uint32_t length) {
  // Body bytes are never wanted: the connection closes and the whole chunk is reported as
  // consumed.
  nwCloseHttpConnection(connection_);
  return length;
}

void CSizeCheckSession::OnConnectFailed(int) {
  if (connection_) connection_.As<cpCQoSContext>()->Close();
}

void CSizeCheckSession::OnTimeout(int) { OnConnectFailed(0); }

void CSizeCheckSession::OnClosed(int) {
  nwCloseHttpConnection(connection_);
  // When NextAttempt has nothing left the file fails; otherwise the same probe sends again.
  if (!attempts_.NextAttempt()) return Fail(SIZE_CHECK_FAILED);
  SendProbe();
}

CFileSizeChecker::~CFileSizeChecker() = default;

void CFileSizeChecker::Check(const std::vector<JobFileEntry>& files) {
  pending_.clear();
  active_.clear();
  started_ = finished_ = knownCount_ = 0;
  knownSize_ = knownReceived_ = 0;
  EnterState(SC_CHECKING);
  for (const JobFileEntry& f : files) {
    // Any size but -1 is known and is summed without a probe: sizes 100 and 200, with 50 received,
    // give knownSize_ 300 and knownReceived_ 50.
    if (f.size != -1) {
      ++knownCount_;
      knownSize_ += f.size;
      knownReceived_ += f.bytesReceived;
      continue;
    }
    SessionFileEntry copy;
    copy.urls = f.urls;
    copy.folder = f.folder;
    copy.fileName = f.fileName;
    copy.size = f.size;
    copy.received = f.bytesReceived;
    pending_.push_back(copy);
  }
  StartProbes();
}

void CFileSizeChecker::StartProbes() {
  if (state_ != SC_CHECKING) return;
  int pending = static_cast<int>(pending_.size());
  while (started_ < pending && ActiveProbes() < kMaxActiveProbes) {
    // The probe keeps a pointer into pending_, which only Check resizes.
    active_.emplace_back(new CSizeCheckSession(&pending_[started_++], this));
    active_.back()->Start();
  }
  // This returns until every pending file has a size; with no pending files it passes at once,
  // inside Check.
  if (finished_ != pending) return;
  EnterState(SC_DONE);
  // fileCount covers both known and probed files; for example, 2 known and 3 probed give 5.
  SizeTotals totals{knownSize_, knownReceived_, knownCount_ + pending};
  for (const SessionFileEntry& e : pending_) {
    totals.totalSize += e.size;
    totals.totalReceived += e.received;
  }
  if (listener_) listener_->OnSizeCheckDone(ctx_, &totals);
}

void CFileSizeChecker::OnSizeKnown(CSizeCheckSession* probe) {
  auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& p) { return p.get() == probe; });
  std::unique_ptr<CSizeCheckSession> done = std::move(*it);
  active_.erase(it);
  ++finished_;
  StartProbes();
}

void CFileSizeChecker::OnSizeFailed(CSizeCheckSession*, int code, const char* urlText) {
  if (state_ != SC_CHECKING) return;
  EnterState(SC_FAILED);
  std::string text = urlText;  // the owner may delete this checker, and the probe, in the call
  if (listener_) listener_->OnSizeCheckFailed(ctx_, code, text.c_str());
}

void CFileSizeChecker::EnterState(SizeCheckState next) {
  cpTraceTransition("size check", this, kStateNames[state_], kStateNames[next]);
  state_ = next;
}
