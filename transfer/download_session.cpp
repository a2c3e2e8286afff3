#include "transfer/download_session.h"

#include "netcore/http_connection.h"
#include "netcore/network_probe.h"
#include "netcore/qos.h"
#include "netcore/qos_context.h"
#include "transfer/item_codes.h"

namespace {

const nwConnectionSettings kUpdateConnection = {QOS_ACTION_HIGH, QOS_EVENT_CONNECT_FAILED | QOS_EVENT_IDLE_TIMEOUT,
                                                    4, 4};
constexpr int kHttpOk = 200;

}  // namespace

CDownloadSession::CDownloadSession(IDownloadSessionEventListener* owner) : owner_(owner) {}

CDownloadSession::~CDownloadSession() { CloseConnection(); }

void CDownloadSession::StartDownload(IProgressFile* item) {
  item_ = item;
  std::string url = item ? item->GetUrl() : std::string();
  if (url.empty()) return;
  url_ = url;
  busy_ = true;
  stage_ = item->GetStage(url.c_str());
  expectedLength_ = 0;

  vmIHttpClientExLayer* layer = nwOpenHttpConnection(connection_, kUpdateConnection, this, 0);
  if (!layer) return;
  if (nwStartHttpGet(connection_, url)) layer->SendGet();
}

vmIHttpClientExLayer* CDownloadSession::Layer() const { return nwHttpLayerOf(connection_); }

void CDownloadSession::CloseConnection() { nwCloseHttpConnection(connection_); }

void CDownloadSession::Fail(int code) {
  busy_ = false;
  CloseConnection();
  owner_->OnSessionError(this, code);
}

void CDownloadSession::FailTransport(int code) {
  Fail(cpIsNetworkConnected() ? code : SESSION_HOST_UNREACHABLE);
}

void CDownloadSession::OnConnected(int) {
  expectedLength_ = 0;
  owner_->OnSessionConnected(this);
}

void CDownloadSession::OnHeaders(int) {
  int status = 0;
  uint64_t length = 0;
  Layer()->GetStatusCode(&status);
  Layer()->GetContentLength(&length);
  expectedLength_ = static_cast<int64_t>(length);
  if (status != kHttpOk || expectedLength_ <= 0 || expectedLength_ > kMaxUpdateBody) {
    Fail(SESSION_BAD_RESPONSE);
    return;
  }
  if (stage_ == STAGE_ARCHIVE) owner_->OnItemSize(this, url_, expectedLength_);
}

uint32_t CDownloadSession::OnBody(int, const uint8_t* data, uint32_t length) {
  // The HTTP layer keeps what is not consumed and offers it again with what follows,
  // so the body is taken in one piece once it is all there.
  if (static_cast<int64_t>(length) < expectedLength_) {
    if (stage_ == STAGE_ARCHIVE) owner_->OnItemProgress(this, url_, length);
    return 0;
  }
  uint32_t whole = static_cast<uint32_t>(expectedLength_);
  received_.assign(data, data + whole);
  if (stage_ == STAGE_ARCHIVE) owner_->OnItemProgress(this, url_, whole);
  return whole;
}

void CDownloadSession::OnComplete(int) {
  int stage = STAGE_NONE;
  int code = item_ ? item_->OnData(url_.c_str(), received_.data(), expectedLength_, &stage) : ITEM_NO_DATA;
  std::vector<uint8_t>().swap(received_);
  CloseConnection();
  if (item_ && !item_->IsFinished()) {
    StartDownload(item_);  // the digest came: the archive follows on this session
    return;
  }
  // The connection is closed and forgotten, so the session can take the next item.
  busy_ = false;
  ItemResult result{url_, stage, code};
  owner_->OnItemDone(this, &result);
}

// The layer reports a close only while the body is incomplete: after OnComplete the
// session has already let the connection go.
void CDownloadSession::OnClosed(int) { FailTransport(SESSION_CLOSED_EARLY); }

void CDownloadSession::OnConnectFailed(int) { FailTransport(SESSION_CONNECT_FAILED); }

void CDownloadSession::OnTimeout(int) { FailTransport(SESSION_IDLE_TIMEOUT); }

void CDownloadSession::OnHostUnreachable(int) { Fail(SESSION_HOST_UNREACHABLE); }
