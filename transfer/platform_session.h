// CPlatFormSession downloads the files of one job directly over HTTP, one after the
// other, each into its local file: mirrors tried in order (three requests each),
// 302/303 redirects followed, a receive limit chosen by the job's start mode, and the
// body written to disk chunk by chunk as it arrives.
//
// Partial files are kept and resumed: an existing local file is opened as it is and
// the request asks for the bytes from its length on. A 206 answer appends; a 200 to a
// ranged request means the server ignored the range, so the file starts again from
// byte 0. A file is reported done only when its length on disk equals the size the
// server gives for the whole file; otherwise it is emptied and fetched again.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netcore/http_client_layer.h"
#include "netcore/smart_ptr.h"
#include "transfer/session_file_entry.h"

// The session's owner (the direct downloader). Every call carries the owner's context
// and arrives on the worker thread with the network lock held. The owner may delete the
// session inside any call but OnFileDone, OnFileOpened and OnSessionError, after which
// the session goes on.
class IPlatFormSessionEventListener {
 public:
  virtual void OnAllFilesDone(void* ctx) = 0;
  // The session gives up: a local file cannot be opened, or every mirror is exhausted.
  virtual void OnSessionFailed(void* ctx, const char* url) = 0;
  // After the session moved on to the next file.
  virtual void OnFileDone(void* ctx, const SessionFileEntry* entry) = 0;
  virtual void OnProgress(void* ctx) = 0;
  virtual void OnFileOpened(const char* localPath, void* ctx) = 0;
  // A write to the local file failed (code 513); the session goes on.
  virtual void OnSessionError(void* ctx, int code, const char* url) = 0;

 protected:
  ~IPlatFormSessionEventListener() = default;
};

// Where the session stands. Per file: opening -> requesting -> receiving, back to
// requesting when an answer did not complete the file or its body could not be
// written, and on to the next file's opening. The session ends complete or failed and then sends nothing more.
enum PlatFormSessionState { PS_IDLE, PS_OPENING, PS_REQUESTING, PS_RECEIVING, PS_COMPLETE, PS_FAILED };

constexpr int SESSION_WRITE_FAILED = 513;
constexpr int kHighSpeedBytesPerSecond = 104857600;
constexpr int kNormalBytesPerSecond = 393216;

class CPlatFormSession : public nwCHttpClientExEventListener {
 public:
  CPlatFormSession(IPlatFormSessionEventListener* listener, void* ctx) : listener_(listener), ctx_(ctx) {}
  ~CPlatFormSession();
  CPlatFormSession(const CPlatFormSession&) = delete;
  CPlatFormSession& operator=(const CPlatFormSession&) = delete;

  void SetListener(IPlatFormSessionEventListener* listener) { listener_ = listener; }
  // Non-zero: effectively unthrottled; 0: 393216 bytes per second.
  void SetSpeedFlag(int32_t flag) { speedFlag_ = flag; }
  // The whole-file size a size check learned for a local path, used when an answer
  // does not carry one (a 416).
  void SetExpectedSize(const std::string& localPath, int64_t size);
  void Start(const std::vector<JobFileEntry>& files);

  // Bytes of the job's files on disk now.
  int64_t SessionBytes() const;
  // Bytes this run found on disk when it opened each file (a resume): not this run's
  // transfer, so speed and remaining time leave them out.
  int64_t BytesFoundOnDisk() const;
  const SessionFileEntry* CurrentEntry() const;
  const std::vector<SessionFileEntry>& Entries() const { return entries_; }

  void OnHeaders(int) override;
  uint32_t OnBody(int, const uint8_t* data, uint32_t length) override;
  void OnComplete(int) override;
  void OnClosed(int) override;
  void OnConnectFailed(int) override;
  void OnTimeout(int) override;

 private:
  SessionFileEntry& Current() { return entries_[current_]; }
  // The one place the state changes.
  void EnterState(PlatFormSessionState next);
  bool Ended() const;
  bool OpenLocalFile();
  void CloseFile();
  // Empties the local file: what is there cannot be completed.
  void Truncate();
  void SendRequest(bool restartCount);
  void OnBodyStarts(int status, int64_t contentLength);
  void OnRedirect();
  // The next request after one that ended without the file: the same URL, the next
  // mirror, or the end of the session once every mirror had its requests.
  void RetryOrGiveUp();
  // Completes the file when its length is the whole file's, else starts it again.
  void FinishIfWhole(int64_t wholeSize);
  void CompleteFile();
  // Ends the current attempt: the connection closes with the session still listening,
  // and OnClosed decides what comes next.
  void FailAttempt();
  void GiveUp();
  int64_t ExpectedSize() const;

  IPlatFormSessionEventListener* listener_;
  void* ctx_;
  std::vector<SessionFileEntry> entries_;
  std::vector<std::pair<std::string, int64_t>> expectedSizes_;
  size_t current_ = 0;
  CMirrorAttempts attempts_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  vmSmartPtr connection_;
  int32_t speedFlag_ = 1;
  PlatFormSessionState state_ = PS_IDLE;
  int64_t bodyEnd_ = 0;  // file length at the end of the body; 0 when unknown
};

