/*
 * Drives one job's direct downloads, one file at a time. Start copies the files and loads the
 * first file's mirrors. SendRequest opens the local file, works out the resume offset and sends a
 * ranged GET. The HTTP callbacks then move the state. OnHeaders picks redirect, finish, failure or
 * body; OnBody appends chunks up to bodyEnd_; OnComplete checks the file's length against the
 * whole size. Each failed attempt goes through FailAttempt, which closes the connection. OnClosed
 * then retries, moves to the next mirror or gives up, as CMirrorAttempts decides. A finished file
 * advances current_, and the cycle repeats until the session is complete or failed.
 */
#include "transfer/platform_session.h"

#include <algorithm>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netcore/http_connection.h"
#include "netcore/qos_context.h"
#include "netcore/state_trace.h"
#include "transfer/folders.h"
#include "transfer/job_file_entry.h"

namespace {

// These names are indexed by PlatFormSessionState, so their order must match the enum.
const char* const kStateNames[] = {"idle", "opening", "requesting", "receiving", "complete", "failed"};

// The events asked for are a failed connect and an idle timeout.
const nwConnectionSettings kFileConnection = {QOS_ACTION_OWN, QOS_EVENT_CONNECT_FAILED | QOS_EVENT_IDLE_TIMEOUT, 3,
                                                  3};

// True when the engine left its journal beside the file (deleted now): the file holds
// the engine's segments with gaps between them, which a transfer from the file's end
// would leave in place. The file starts over.
bool DropEngineJournal(const std::string& path) {
  std::string journal = JournalPathFor(path);
  // When there is no journal beside the file, nothing is deleted and the file is kept.
  if (GetFileAttributesA(journal.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  DeleteFileA(journal.c_str());
  return true;
}

}  // namespace

CPlatFormSession::~CPlatFormSession() {
  nwCloseHttpConnection(connection_);
  CloseFile();
}

void CPlatFormSession::SetExpectedSize(const std::string& localPath, int64_t size) {
  expectedSizes_.emplace_back(localPath, size);
}

void CPlatFormSession::Start(const std::vector<JobFileEntry>& files) {
  // Entries without URLs, a folder or a name are dropped, so current_ indexes these copies, not
  // the job's list.
  entries_ = CopySessionEntries(files);
  current_ = 0;
  // An empty list sends nothing and calls no listener; the state stays idle.
  if (entries_.empty()) return;
  attempts_.Load(Current().urls);
  SendRequest(true);
}

int64_t CPlatFormSession::SessionBytes() const {
  int64_t total = 0;
  for (const SessionFileEntry& e : entries_) total += e.onDisk;
  return total;
}

int64_t CPlatFormSession::BytesFoundOnDisk() const {
  int64_t total = 0;
  // Entries that were never opened still hold -1, and they count as 0.
  for (const SessionFileEntry& e : entries_) total += std::max<int64_t>(e.foundOnDisk, 0);
  return total;
}

const SessionFileEntry* CPlatFormSession::CurrentEntry() const {
  // After the last file has completed, current_ equals the count and the result is null.
  return current_ < entries_.size() ? &entries_[current_] : nullptr;
}

int64_t CPlatFormSession::ExpectedSize() const {
  std::string path = entries_[current_].LocalPath();
  // Paths are compared without regard to case, and the first match wins. An unknown path gives 0,
  // which callers treat as no known size.
  for (const auto& known : expectedSizes_)
    if (strcasecmp(known.first.c_str(), path.c_str()) == 0) return known.second;
  return 0;
}

void CPlatFormSession::EnterState(PlatFormSessionState next) {
  cpTraceTransition("platform session", this, kStateNames[state_], kStateNames[next]);
  state_ = next;
}

bool CPlatFormSession::Ended() const { return state_ == PS_COMPLETE || state_ == PS_FAILED; }

bool CPlatFormSession::OpenLocalFile() {
  std::string path = Current().LocalPath();
  CreateParentFolders(path);
  // OPEN_ALWAYS keeps an existing file's bytes for resuming and creates a missing file.
  file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length{};
  GetFileSizeEx(file_, &length);
  int64_t expected = ExpectedSize();
  Current().onDisk = length.QuadPart;
  // For example, with an expected size of 1000 and a 1200-byte file, the file is emptied and the
  // request starts from byte 0.
  if (expected > 0 && length.QuadPart > expected) Truncate();  // longer than the server's file
  // Even a file of the right length starts over when the engine's journal was found beside it.
  if (DropEngineJournal(path)) Truncate();
  LARGE_INTEGER end{};
  end.QuadPart = Current().onDisk;
  // The write position moves to onDisk, which is 0 after a truncate, so the body is appended.
  SetFilePointerEx(file_, end, nullptr, FILE_BEGIN);
  Current().resumeOffset = Current().onDisk;
  // This is set only on the first open in this run. Retries keep the value, so bytes written in
  // this run are not counted as found on disk.
  if (Current().foundOnDisk < 0) Current().foundOnDisk = Current().onDisk;
  if (listener_) listener_->OnFileOpened(path.c_str(), ctx_);
  return true;
}

void CPlatFormSession::CloseFile() {
  if (file_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

void CPlatFormSession::Truncate() {
  LARGE_INTEGER zero{};
  SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN);
  SetEndOfFile(file_);
  Current().onDisk = 0;
  Current().resumeOffset = 0;
}

void CPlatFormSession::SendRequest(bool restartCount) {
  // The value is true for a new file or a followed redirect. A retry passes false, which keeps the
  // count so the mirror's three requests run out.
  if (restartCount) attempts_.RestartCount();
  CloseFile();
  EnterState(PS_OPENING);
  bodyEnd_ = 0;
  // A local file that cannot be opened ends the whole session, not just this attempt.
  if (!OpenLocalFile()) return GiveUp();
  EnterState(PS_REQUESTING);
  // While a connection is still held, no second request goes out.
  if (connection_) return;
  char range[48];
  // The range is open-ended from the resume offset: a 1200-byte partial file asks for
  // "bytes=1200-".
  std::snprintf(range, sizeof range, "bytes=%lld-", static_cast<long long>(Current().resumeOffset));
  vmIHttpClientExLayer* layer = nwOpenHttpConnection(connection_, kFileConnection, this, 0);
  if (!layer) return;
  auto* c = connection_.As<cpCQoSContext>();
  c->SetAction(QOS_ACTION_OWN_RECEIVE_ONLY);
  // Any non-zero speed flag picks the high limit, and speedFlag_ starts at 1.
  int limit = speedFlag_ ? kHighSpeedBytesPerSecond : kNormalBytesPerSecond;
  c->SetActionLimit(QOS_DIRECTION_RECEIVE, &limit);
  // The request is counted before the GET is started.
  attempts_.CountRequest();
  if (!nwStartHttpGet(connection_, attempts_.Url())) return;
  layer->SetRequestHeader("Range", range);
  layer->SendGet();
}

void CPlatFormSession::OnHeaders(int) {
  vmIHttpClientExLayer* layer = nwHttpLayerOf(connection_);
  if (!layer) return;
  int status = 0;
  uint64_t length = 0;
  layer->GetStatusCode(&status);
  layer->GetContentLength(&length);
  int64_t contentLength = static_cast<int64_t>(length);
  vmCString rangeText;
  layer->GetResponseHeader("Content-Range", &rangeText);
  ContentRange range = ParseContentRange(rangeText.c_str());
  int64_t offset = Current().resumeOffset;

  // Redirects are handled before any of the status checks below.
  if (status == 302 || status == 303) return OnRedirect();
  // A 416 is finished if the file's length matches the whole size. That size comes from
  // Content-Range, or else from the size check. Otherwise the file is emptied and fetched again.
  if (status == 416) return FinishIfWhole(range.total > 0 ? range.total : ExpectedSize());
  if (status != 200 && status != 206) return FailAttempt();
  // A 200 whose length equals the resume offset means the file on disk is already whole. With
  // offset 5000 and a length of 5000, FinishIfWhole(5000) completes the file.
  if (status == 200 && contentLength > 0 && contentLength == offset) return FinishIfWhole(contentLength);
  // Writing a 206 that starts somewhere other than our offset would put its bytes in the wrong
  // place.
  if (status == 206 && range.first >= 0 && range.first != offset) return FailAttempt();  // not where we are
  OnBodyStarts(status, contentLength);
  // When Content-Range gives no total, the whole size is the offset plus the body length: 1200 +
  // 800 = 2000.
  if (status == 206) Current().size = range.total > 0 ? range.total : offset + contentLength;
}

void CPlatFormSession::OnBodyStarts(int status, int64_t contentLength) {
  // A 200 to a ranged request is the whole file: the server ignored the range.
  if (status == 200 && Current().onDisk > 0) Truncate();
  // The content length of a 200 is the whole file's size, and 0 when the server sent none.
  if (status == 200) Current().size = contentLength;
  // With a resume at 1200 and an 800-byte 206, bodyEnd_ is 2000, and OnBody drops any bytes beyond
  // it. An unknown length gives 0, and every chunk is written.
  bodyEnd_ = contentLength > 0 ? Current().onDisk + contentLength : 0;
  EnterState(PS_RECEIVING);
}

void CPlatFormSession::OnRedirect() {
  vmCString location;
  vmIHttpClientExLayer* layer = nwHttpLayerOf(connection_);
  bool hasTarget = layer && vmSucceeded(layer->GetResponseHeader("Location:", &location)) && location.GetLength() > 0;
  bool followed = hasTarget && attempts_.Redirect(location.c_str());
  nwCloseHttpConnection(connection_);
  if (!hasTarget) return GiveUp();
  if (!followed) return RetryOrGiveUp();
  SendRequest(true);
}

uint32_t CPlatFormSession::OnBody(int, const uint8_t* data, uint32_t length) {
  // Chunks that arrive while not receiving, or with no open file, are reported as consumed and
  // dropped.
  if (file_ == INVALID_HANDLE_VALUE || state_ != PS_RECEIVING) return length;
  uint32_t n = length;
  // The chunk is clamped to what is left: with onDisk 1900, bodyEnd_ 2000 and a 300-byte chunk,
  // 100 bytes are written.
  if (bodyEnd_ > 0) n = static_cast<uint32_t>(std::min<int64_t>(length, std::max<int64_t>(bodyEnd_ - Current().onDisk, 0)));
  if (n > 0) {
    DWORD written = 0;
    if (!WriteFile(file_, data, n, &written, nullptr) || written != n) {
      // A failed write (full disk, locked range, lost drive) would fail every later
      // chunk too: one status, and the attempt ends now instead of reading on.
      EnterState(PS_REQUESTING);
      if (listener_) listener_->OnSessionError(ctx_, SESSION_WRITE_FAILED, attempts_.Url().c_str());
      FailAttempt();
      return length;
    }
    Current().onDisk += n;
    Current().received += n;
  }
  // Progress is reported for each chunk, including one with nothing left to write.
  if (listener_) listener_->OnProgress(ctx_);
  return length;
}

void CPlatFormSession::OnComplete(int) {
  // A completion that arrives after the headers already ended the attempt does nothing.
  if (state_ == PS_RECEIVING) FinishIfWhole(Current().size);
}

void CPlatFormSession::FinishIfWhole(int64_t wholeSize) {
  // Leaving the receiving state first makes OnBody drop any later chunks.
  EnterState(PS_REQUESTING);
  // A whole size of 0 (unknown) never completes a file: the file is emptied and the attempt fails.
  if (wholeSize > 0 && Current().onDisk == wholeSize) return CompleteFile();
  Truncate();
  FailAttempt();
}

void CPlatFormSession::CompleteFile() {
  CloseFile();
  nwCloseHttpConnection(connection_);
  // current_ advances, and the next file's mirrors are loaded, before OnFileDone, so the listener
  // already sees the next file as current.
  size_t finished = current_++;
  if (current_ < entries_.size()) attempts_.Load(Current().urls);
  IPlatFormSessionEventListener* listener = listener_;
  if (listener) listener->OnFileDone(ctx_, &entries_[finished]);
  // Each new file starts with a fresh request count.
  if (current_ < entries_.size()) return SendRequest(true);
  EnterState(PS_COMPLETE);
  if (listener_) listener_->OnAllFilesDone(ctx_);
}

void CPlatFormSession::FailAttempt() {
  // Without a connection there is nothing to close, and no OnClosed follows.
  if (!connection_) return;
  // The copy keeps the connection alive while Close runs. OnClosed then clears connection_ and
  // decides what happens next.
  vmSmartPtr failing = connection_;
  failing.As<cpCQoSContext>()->Close();
}

void CPlatFormSession::OnConnectFailed(int) { FailAttempt(); }

void CPlatFormSession::OnTimeout(int) { FailAttempt(); }

void CPlatFormSession::OnClosed(int) {
  nwCloseHttpConnection(connection_);
  CloseFile();
  // Once the session is complete or failed, a close changes nothing.
  if (Ended()) return;
  RetryOrGiveUp();
}

void CPlatFormSession::RetryOrGiveUp() {
  // NextAttempt returns false only after the last mirror has had its requests.
  if (!attempts_.NextAttempt()) return GiveUp();
  SendRequest(false);
}

void CPlatFormSession::GiveUp() {
  EnterState(PS_FAILED);
  CloseFile();
  if (listener_) listener_->OnSessionFailed(ctx_, attempts_.Url().c_str());
}
