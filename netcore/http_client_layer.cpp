/*
 * An HTTP GET client layer: Open parses the URL, keeps path and port, sets the Host header, then
 * connects at once to a numeric host or starts a look-up whose answer connects through
 * OnHostFound. SendGet turns the collected headers into request text and sends it down. Incoming
 * bytes reach the raw handler, which parses the response head first and then hands body bytes to
 * the listener along with ctx_. lookup_ holds the pending look-up id and is cancelled on close,
 * reopen and destruction.
 */
#include "netcore/http_client_layer.h"

#include <winsock2.h>

#include <cstring>

#include "netcore/host_lookup.h"

nwCHttpClientExLayer::nwCHttpClientExLayer() { Dispatcher().AddRawHandler(OnRaw, this); }

// Cancelling keeps a look-up answer from reaching OnHostFound with a freed this.
nwCHttpClientExLayer::~nwCHttpClientExLayer() { CancelLookup(); }

void nwCHttpClientExLayer::CancelLookup() {
  if (lookup_) cpCancelHostLookup(lookup_);
  lookup_ = 0;
}

vmResult nwCHttpClientExLayer::SetListener(nwIHttpClientExEventListener* listener, int ctx) {
  listener_ = listener;
  ctx_ = ctx;
  return NW_OK;
}

vmResult nwCHttpClientExLayer::Open(const char* url) {
  nwParsedUrl parsed;
  if (!url || !*url || !nwParseHttpUrl(url, &parsed)) return NW_E_FAIL;
  path_ = parsed.path;
  SetRequestHeader("Host", parsed.host.c_str());
  RemoveEventMask(2);
  port_ = parsed.port;
  uint32_t address = 0;
  if (cpNumericAddress(parsed.host.c_str(), &address)) {
    NetAddress to{address, port_};
    Connect(&to);
    return NW_OK;
  }
  // A look-up still pending from an earlier Open is cancelled so only the newest one connects.
  CancelLookup();
  lookup_ = cpStartHostLookup(parsed.host.c_str(), OnHostFound, this);
  return lookup_ ? NW_OK : NW_E_FAIL;
}

void nwCHttpClientExLayer::OnHostFound(void* self, uint32_t address) {
  auto* layer = static_cast<nwCHttpClientExLayer*>(self);
  // The look-up is over, so its id must not be cancelled later.
  layer->lookup_ = 0;
  // Address 0 would reach this very machine: a name not found is a failed attempt.
  if (!address) {
    if (layer->Owner()) layer->Owner()->PostClose();
    return;
  }
  NetAddress to{address, layer->port_};
  layer->Connect(&to);
}

vmResult nwCHttpClientExLayer::SetRequestHeader(const char* name, const char* value) {
  if (!name || !*name || !value || !*value) return NW_E_FAIL;
  // Once SendGet has made the builder, headers go to it instead of headers_.
  if (builder_) {
    builder_->SetHeader(name, value);
    return NW_OK;
  }
  for (nwHttpHeaderEntry& e : headers_) {
    // An existing entry whose name begins with name gets the new value; otherwise a new entry is
    // appended.
    if (e.name.compare(0, std::strlen(name), name) == 0) {
      e.value = value;
      return NW_OK;
    }
  }
  headers_.push_back({name, value, false});
  return NW_OK;
}

vmResult nwCHttpClientExLayer::GetStatusCode(int* out) {
  *out = response_.StatusCode();
  return NW_OK;
}

vmResult nwCHttpClientExLayer::GetContentLength(uint64_t* out) {
  *out = response_.ContentLength();
  return NW_OK;
}

vmResult nwCHttpClientExLayer::GetResponseHeader(const char* name, vmCString* out) {
  if (!name || !*name) return NW_E_FAIL;
  const std::string* value = response_.FindHeader(name);
  if (!value) return NW_E_FAIL;
  out->Assign(value->c_str(), VM_STR_CSTRING, 0);
  return NW_OK;
}

vmResult nwCHttpClientExLayer::GetResponseHeaderText(vmCString* out) {
  if (response_.HeadText().GetLength() == 0) return NW_E_FAIL;
  *out = response_.HeadText();
  return NW_OK;
}

vmResult nwCHttpClientExLayer::SendGet() {
  SetRequestHeader("GET", path_.c_str());
  std::string text;
  // Only the call that creates the builder builds text; a later SendGet leaves text empty and
  // sends nothing.
  if (!builder_) {
    builder_.reset(new nwCHttpGETHeaderBuilder(headers_));
    text = builder_->Build();
  }
  nwBuffer buffer{reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())};
  if (buffer.length) SendDown(&buffer);
  return NW_OK;
}

uint32_t nwCHttpClientExLayer::OnRaw(const void* data, uint32_t length, void* self) {
  return static_cast<nwCHttpClientExLayer*>(self)->OnResponseBytes(static_cast<const uint8_t*>(data), length);
}

uint32_t nwCHttpClientExLayer::OnResponseBytes(const uint8_t* data, uint32_t length) {
  if (!response_.HeadDone()) return OnHeaderBytes(data, length);
  // The listener decides how many body bytes it takes; with no listener everything counts as
  // taken.
  uint32_t consumed = listener_ ? listener_->OnBody(ctx_, data, length) : length;
  // CountBody adds the taken bytes; when it answers true the listener is told the response is
  // complete.
  if (response_.CountBody(consumed) && listener_) listener_->OnComplete(ctx_);
  return consumed;
}

uint32_t nwCHttpClientExLayer::OnHeaderBytes(const uint8_t* data, uint32_t length) {
  uint32_t blockLength = 0;
  // A partial head consumes nothing; an overlong one posts a close and consumes nothing.
  switch (response_.ReadHead(data, length, &blockLength)) {
    case HTTP_HEAD_INCOMPLETE:
      return 0;
    case HTTP_HEAD_TOO_LONG:
      if (Owner()) Owner()->PostClose();
      return 0;
    case HTTP_HEAD_DONE:
      break;
  }
  if (listener_) listener_->OnHeaders(ctx_);
  // Only the head's bytes are reported consumed; any body bytes after it are not taken in this
  // call.
  return blockLength;
}

bool nwCHttpClientExLayer::OnConnected() {
  if (listener_) listener_->OnConnected(ctx_);
  return true;
}

bool nwCHttpClientExLayer::OnHostUnreachable() {
  if (listener_) listener_->OnHostUnreachable(ctx_);
  return true;
}

void nwCHttpClientExLayer::OnCloseNotify() {
  CancelLookup();
  // The listener is cleared after OnClosed so later events go nowhere.
  nwIHttpClientExEventListener* listener = listener_;
  if (listener) listener->OnClosed(ctx_);
  listener_ = nullptr;
}

bool nwCHttpClientExLayer::OnConnectFailed() {
  if (listener_) listener_->OnConnectFailed(ctx_);
  return true;
}

bool nwCHttpClientExLayer::OnSendReady() {
  if (listener_) listener_->OnSendReady(ctx_);
  return true;
}

bool nwCHttpClientExLayer::OnIdleTimeout() {
  if (listener_) listener_->OnTimeout(ctx_);
  return true;
}
