// CDownloadSession: fetches the current URL of one update item with one HTTP GET on a
// connection of its own, keeps the body whole in memory and hands it to the item. After
// a digest file it goes on with the item's archive on a new connection. One item at a
// time; the owner hears of every outcome. Runs on the worker thread with the network
// core started.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netcore/http_client_layer.h"
#include "netcore/smart_ptr.h"
#include "transfer/download_file.h"

// Why a session failed (OnSessionError).
constexpr int SESSION_CONNECT_FAILED = 3;
constexpr int SESSION_BAD_RESPONSE = 4;  // status not 200, or no positive content length, or a too long one
// The body is kept in memory until it is whole; no manifest, digest or engine archive
// comes near this size.
constexpr int64_t kMaxUpdateBody = 64 * 1024 * 1024;
constexpr int SESSION_IDLE_TIMEOUT = 5;
constexpr int SESSION_CLOSED_EARLY = 6;  // closed before the whole body arrived
constexpr int SESSION_HOST_UNREACHABLE = 7;

// The outcome of one item on a session.
struct ItemResult {
  std::string url;
  int stage;
  int code;  // item code (transfer/item_codes.h)
};

class CDownloadSession;

// The session's owner, the engine updater, on the worker thread with the network lock
// held. Each call is the session's last act in the callback that raised it: the owner
// may delete the session inside OnItemDone and OnSessionError, and needs no other.
class IDownloadSessionEventListener {
 public:
  virtual void OnSessionConnected(CDownloadSession* session) = 0;
  virtual void OnItemDone(CDownloadSession* session, const ItemResult* result) = 0;
  // The connection is gone and the session idle; the owner may delete it here.
  virtual void OnSessionError(CDownloadSession* session, int code) = 0;
  // Archives only: the size once the headers arrived, and the bytes so far.
  virtual void OnItemSize(CDownloadSession* session, const std::string& url, int64_t length) = 0;
  virtual void OnItemProgress(CDownloadSession* session, const std::string& url, int64_t bytes) = 0;

 protected:
  ~IDownloadSessionEventListener() = default;
};

class CDownloadSession : public nwCHttpClientExEventListener {
 public:
  explicit CDownloadSession(IDownloadSessionEventListener* owner);
  virtual ~CDownloadSession();
  CDownloadSession(const CDownloadSession&) = delete;
  CDownloadSession& operator=(const CDownloadSession&) = delete;

  // Fetches the item's current URL; nothing happens when it has none.
  void StartDownload(IProgressFile* item);
  void DetachItem() { item_ = nullptr; }
  // An item runs on the session.
  bool IsBusy() const { return busy_; }
  const std::string& Url() const { return url_; }

  void OnConnected(int ctx) override;
  void OnHeaders(int ctx) override;
  uint32_t OnBody(int ctx, const uint8_t* data, uint32_t length) override;
  void OnComplete(int ctx) override;
  void OnClosed(int ctx) override;
  void OnConnectFailed(int ctx) override;
  void OnTimeout(int ctx) override;
  void OnHostUnreachable(int ctx) override;

 private:
  vmIHttpClientExLayer* Layer() const;
  void CloseConnection();
  // The session goes idle and the owner hears why; the owner may delete it.
  void Fail(int code);
  // A connection that broke down while the PC has no network at all: the host is
  // unreachable, whatever Winsock made of it.
  void FailTransport(int code);

  IDownloadSessionEventListener* owner_;
  vmSmartPtr connection_;
  std::string url_;
  std::vector<uint8_t> received_;
  int64_t expectedLength_ = 0;
  IProgressFile* item_ = nullptr;
  int stage_ = STAGE_NONE;
  bool busy_ = false;
};
