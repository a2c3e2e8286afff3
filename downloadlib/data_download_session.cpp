/*
 * Runs one HTTP GET over a connection from the network core, and the connection's events come back
 * through the listener overrides. OnHeaders checks the status and the announced length. OnBody
 * waits until the whole body is there and copies it into body_. Every ending closes the connection
 * and then tells the listener. A failure leaves the body of an earlier success in place.
 */
#include "downloadlib/data_download_session.h"

#include <cstring>

#include "netcore/http_connection.h"
#include "netcore/qos_context.h"

namespace {

const nwConnectionSettings kDataConnection = {QOS_ACTION_HIGH, QOS_EVENT_CONNECT_FAILED | QOS_EVENT_IDLE_TIMEOUT, 4,
                                                  4};

}  // namespace

CDataDownloadSession::~CDataDownloadSession() { nwCloseHttpConnection(connection_); }

void CDataDownloadSession::Download(const char* url) {
  if (!url || !*url) return;
  url_ = url;
  // Closes any earlier connection before opening a new one, so its events stop. Resetting
  // announced_ keeps that connection's headers from deciding the new body.
  nwCloseHttpConnection(connection_);
  announced_ = 0;
  vmIHttpClientExLayer* layer = nwOpenHttpConnection(connection_, kDataConnection, this, 0);
  // If the connection cannot be opened or the GET cannot start, nothing reaches the listener.
  if (layer && nwStartHttpGet(connection_, url_)) layer->SendGet();
}

void CDataDownloadSession::Fail(int code) {
  nwCloseHttpConnection(connection_);
  if (listener_) listener_->OnDataFailed(code);
}

void CDataDownloadSession::OnConnected(int) { announced_ = 0; }

void CDataDownloadSession::OnHeaders(int) {
  vmIHttpClientExLayer* layer = nwHttpLayerOf(connection_);
  int status = 0;
  uint64_t length = 0;
  layer->GetStatusCode(&status);
  layer->GetContentLength(&length);
  announced_ = static_cast<int64_t>(length);
  // Example: status 200 with a Content-Length of 0 leaves announced_ at 0 and fails as a bad
  // answer. So does any length above kMaxDataBody, and so does any status other than 200.
  if (status != 200 || announced_ <= 0 || announced_ > kMaxDataBody) Fail(DATA_BAD_ANSWER);
}

uint32_t CDataDownloadSession::OnBody(int, const uint8_t* data, uint32_t length) {
  // The layer keeps the bytes until the whole body is there; then it is copied once.
  if (announced_ <= 0 || length < announced_) return 0;
  body_.reset(new unsigned char[announced_]);
  std::memcpy(body_.get(), data, static_cast<size_t>(announced_));
  bodySize_ = announced_;
  return length;
}

void CDataDownloadSession::OnComplete(int) {
  nwCloseHttpConnection(connection_);  // no OnClosed follows: the listener is detached first
  if (listener_) listener_->OnDataDone(body_.get(), bodySize_);
}

void CDataDownloadSession::OnClosed(int) {
  // A body cut short fails too: left unreported, the caller would wait for ever.
  nwCloseHttpConnection(connection_);
  if (listener_) listener_->OnDataFailed(DATA_CLOSED_EARLY);
}

void CDataDownloadSession::OnConnectFailed(int) { Fail(DATA_CONNECT_FAILED); }

void CDataDownloadSession::OnTimeout(int) { Fail(DATA_TIMEOUT); }

void CDataDownloadSession::OnHostUnreachable(int) { Fail(DATA_HOST_UNREACHABLE); }
