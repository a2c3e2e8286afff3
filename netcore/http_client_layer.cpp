#include "netcore/http_client_layer.h"

#include <winsock2.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "netcore/host_lookup.h"
#include "netcore/text_utils.h"
#include "netcore/uri_codec.h"

namespace {

constexpr char kHeaderEnd[] = "\r\n\r\n";

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

bool nwParseHttpUrl(const char* url, nwParsedUrl* out) {
  if (!url || strncasecmp(url, "http://", 7) != 0) return false;
  std::string rest = url + 7;
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  out->path = slash == std::string::npos ? std::string() : rest.substr(slash);
  size_t colon = authority.find(':');
  out->host = authority.substr(0, colon);
  out->port = colon == std::string::npos ? 80 : static_cast<uint16_t>(std::atoi(authority.c_str() + colon + 1));
  return true;
}

nwCHttpClientExLayer::nwCHttpClientExLayer() { Dispatcher().AddRawHandler(OnRaw, this); }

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
  CancelLookup();
  lookup_ = cpStartHostLookup(parsed.host.c_str(), OnHostFound, this);
  return lookup_ ? NW_OK : NW_E_FAIL;
}

void nwCHttpClientExLayer::OnHostFound(void* self, uint32_t address) {
  auto* layer = static_cast<nwCHttpClientExLayer*>(self);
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
  if (builder_) {
    builder_->SetHeader(name, value);
    return NW_OK;
  }
  for (nwHttpHeaderEntry& e : headers_) {
    if (e.name.compare(0, std::strlen(name), name) == 0) {
      e.value = value;
      return NW_OK;
    }
  }
  headers_.push_back({name, value, false});
  return NW_OK;
}

vmResult nwCHttpClientExLayer::GetStatusCode(int* out) {
  *out = lines_.empty() ? 0 : static_cast<int>(ParseDecimal32(lines_[0].value.c_str()));
  return NW_OK;
}

vmResult nwCHttpClientExLayer::GetContentLength(uint64_t* out) {
  const ResponseLine* line = FindResponseLine("content-length");
  *out = line ? ParseDecimal64(line->value.c_str()) : 0;
  return NW_OK;
}

vmResult nwCHttpClientExLayer::GetResponseHeader(const char* name, vmCString* out) {
  if (!name || !*name) return NW_E_FAIL;
  const ResponseLine* line = FindResponseLine(name);
  if (!line) return NW_E_FAIL;
  out->Assign(line->value.c_str(), VM_STR_CSTRING, 0);
  return NW_OK;
}

vmResult nwCHttpClientExLayer::GetResponseHeaderText(vmCString* out) {
  if (headerText_.GetLength() == 0) return NW_E_FAIL;
  *out = headerText_;
  return NW_OK;
}

vmResult nwCHttpClientExLayer::SendGet() {
  SetRequestHeader("GET", path_.c_str());
  std::string text;
  if (!builder_) {
    builder_.reset(new nwCHttpGETHeaderBuilder(headers_));
    text = builder_->Build();
  }
  nwBuffer buffer{reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())};
  if (buffer.length) SendDown(&buffer);
  return NW_OK;
}

const nwCHttpClientExLayer::ResponseLine* nwCHttpClientExLayer::FindResponseLine(const char* name) const {
  for (const ResponseLine& line : lines_)
    if (StartsWithNoCase(line.name, name)) return &line;
  return nullptr;
}

uint32_t nwCHttpClientExLayer::OnRaw(const void* data, uint32_t length, void* self) {
  return static_cast<nwCHttpClientExLayer*>(self)->OnResponseBytes(static_cast<const uint8_t*>(data), length);
}

uint32_t nwCHttpClientExLayer::OnResponseBytes(const uint8_t* data, uint32_t length) {
  if (!headersComplete_) return OnHeaderBytes(data, length);
  uint32_t consumed = listener_ ? listener_->OnBody(ctx_, data, length) : length;
  bodyReceived_ += consumed;
  uint64_t expected = 0;
  GetContentLength(&expected);
  if (listener_ && expected > 0 && bodyReceived_ >= expected) listener_->OnComplete(ctx_);
  return consumed;
}

uint32_t nwCHttpClientExLayer::OnHeaderBytes(const uint8_t* data, uint32_t length) {
  const uint8_t* end = std::search(data, data + length, kHeaderEnd, kHeaderEnd + 4);
  if (end == data + length) {
    if (length > kMaxHttpHeaderBlock && Owner()) Owner()->PostClose();
    return 0;
  }
  uint32_t blockLength = static_cast<uint32_t>(end - data) + 4;
  headersComplete_ = true;
  headerText_.Assign(data, VM_STR_COUNTED, blockLength);
  ParseHeaderBlock();
  if (listener_) listener_->OnHeaders(ctx_);
  return blockLength;
}

void nwCHttpClientExLayer::ParseHeaderBlock() {
  vmCString line;
  int position = 0;
  const char* text = headerText_.c_str();
  while (ReadLine(text, &position, line)) {
    std::string s = line.c_str();
    size_t space = s.find(' ');
    if (space == std::string::npos) continue;
    lines_.push_back({s.substr(0, space), utCUriCodec::Decoded(s.substr(space + 1))});
  }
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
