// CDataDownloadSession: the in-memory download behind DownloadData. One GET whose whole
// body, exactly its announced Content-Length, is copied once into memory; the body of
// the last successful download stays here until GetDownloadedData copies it out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "downloadlib/job_listeners.h"
#include "netcore/http_client_layer.h"
#include "netcore/smart_ptr.h"

// Failure codes handed to OnDataFailed.
constexpr int DATA_CONNECT_FAILED = 3;
constexpr int DATA_BAD_ANSWER = 4;
constexpr int DATA_TIMEOUT = 5;
constexpr int DATA_CLOSED_EARLY = 6;
constexpr int DATA_HOST_UNREACHABLE = 7;

// The largest body kept in memory (the connection holds it until it is whole); a
// larger announced length fails as a bad answer.
constexpr int64_t kMaxDataBody = 256 * 1024 * 1024;

class CDataDownloadSession : public nwCHttpClientExEventListener {
 public:
  explicit CDataDownloadSession(IDataDownloadSessionEventListener* listener) : listener_(listener) {}
  ~CDataDownloadSession();
  CDataDownloadSession(const CDataDownloadSession&) = delete;
  CDataDownloadSession& operator=(const CDataDownloadSession&) = delete;

  // Starts a download; an empty URL does nothing. An earlier one is abandoned.
  void Download(const char* url);
  // The last completed body; size 0 when there is none.
  const unsigned char* Body() const { return body_.get(); }
  int64_t BodySize() const { return body_ ? bodySize_ : 0; }

  void OnConnected(int) override;
  void OnHeaders(int) override;
  uint32_t OnBody(int, const uint8_t* data, uint32_t length) override;
  void OnComplete(int) override;
  void OnClosed(int) override;
  void OnConnectFailed(int) override;
  void OnTimeout(int) override;
  void OnHostUnreachable(int) override;

 private:
  void Fail(int code);

  IDataDownloadSessionEventListener* listener_;
  vmSmartPtr connection_;
  std::string url_;
  std::unique_ptr<unsigned char[]> body_;
  int64_t bodySize_ = 0;
  int64_t announced_ = 0;
};
