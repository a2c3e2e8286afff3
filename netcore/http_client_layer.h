// nwCHttpClientExLayer: the system's HTTP/1.1 client, one GET per layer and connection.
// A session pushes it on a fresh connection, gives it a listener and a URL, may set
// request headers, sends the GET and hears the response through the listener: headers
// parsed, body bytes, body complete (on Content-Length), closed, failures. Plain HTTP
// only; no chunked or content decoding, no redirects (the sessions follow them).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netcore/counted_layer.h"
#include "netcore/http_request_builder.h"
#include "netcore/http_response.h"
#include "netcore/http_url.h"
#include "netcore/vm_string.h"

// Calls arrive on the thread that drives the network core (the worker thread) with the
// network lock held. Inside any call the listener may close the connection and may
// detach itself (SetListener(null, 0), which nwCloseHttpConnection does); once detached
// it hears nothing more, so its owner may then delete it in the same call. It never
// releases the connection there: the garbage collector does (nwReleaseConnection).
// Every call carries the context value the session gave with the listener.
class nwIHttpClientExEventListener {
 public:
  virtual void OnConnected(int ctx) = 0;
  virtual void OnHeaders(int ctx) = 0;
  // Answers how many of the bytes it consumed; the rest is offered again later.
  virtual uint32_t OnBody(int ctx, const uint8_t* data, uint32_t length) = 0;
  virtual void OnComplete(int ctx) = 0;
  virtual void OnSendReady(int ctx) = 0;
  // The layer forgets the listener right after this call: the owner may delete the
  // listener inside it without detaching first.
  virtual void OnClosed(int ctx) = 0;
  virtual void OnConnectFailed(int ctx) = 0;
  virtual void OnTimeout(int ctx) = 0;
  virtual void OnHostUnreachable(int ctx) = 0;

 protected:
  ~nwIHttpClientExEventListener() = default;
};

// A session's listener base: every slot it does not override does nothing, and body
// bytes it does not read are consumed and dropped.
class nwCHttpClientExEventListener : public nwIHttpClientExEventListener {
 public:
  void OnConnected(int) override {}
  void OnHeaders(int) override {}
  uint32_t OnBody(int, const uint8_t*, uint32_t length) override { return length; }
  void OnComplete(int) override {}
  void OnSendReady(int) override {}
  void OnClosed(int) override {}
  void OnConnectFailed(int) override {}
  void OnTimeout(int) override {}
  void OnHostUnreachable(int) override {}

 protected:
  ~nwCHttpClientExEventListener() = default;
};

class vmIHttpClientExLayer : public vmIUnknown {
 public:
  // A null listener silences every callback.
  virtual vmResult SetListener(nwIHttpClientExEventListener* listener, int ctx) = 0;
  // Parses an http URL, stores the path and the Host header and connects: at once to a
  // numeric host, after a look-up that blocks no thread for a name (a name not found
  // closes the connection as a failed attempt).
  virtual vmResult Open(const char* url) = 0;
  virtual vmResult SetRequestHeader(const char* name, const char* value) = 0;
  virtual vmResult GetStatusCode(int* out) = 0;
  virtual vmResult GetContentLength(uint64_t* out) = 0;
  // Prefix match, in any letter case, on the stored names ("content-type" finds
  // "Content-Type:"); the first match in arrival order wins.
  virtual vmResult GetResponseHeader(const char* name, vmCString* out) = 0;
  virtual vmResult GetResponseHeaderText(vmCString* out) = 0;
  // Sends the one GET of this layer; a second call sends nothing.
  virtual vmResult SendGet() = 0;
};

class nwCHttpClientExLayer : public nwCCountedLayer<vmIHttpClientExLayer> {
 public:
  nwCHttpClientExLayer();
  ~nwCHttpClientExLayer() override;

  vmResult SetListener(nwIHttpClientExEventListener* listener, int ctx) override;
  vmResult Open(const char* url) override;
  vmResult SetRequestHeader(const char* name, const char* value) override;
  vmResult GetStatusCode(int* out) override;
  vmResult GetContentLength(uint64_t* out) override;
  vmResult GetResponseHeader(const char* name, vmCString* out) override;
  vmResult GetResponseHeaderText(vmCString* out) override;
  vmResult SendGet() override;

  bool OnConnected() override;
  bool OnHostUnreachable() override;
  void OnCloseNotify() override;
  bool OnConnectFailed() override;
  bool OnSendReady() override;
  bool OnIdleTimeout() override;

 private:
  static uint32_t OnRaw(const void* data, uint32_t length, void* self);
  static void OnHostFound(void* self, uint32_t address);
  void CancelLookup();
  uint32_t OnResponseBytes(const uint8_t* data, uint32_t length);
  uint32_t OnHeaderBytes(const uint8_t* data, uint32_t length);

  nwIHttpClientExEventListener* listener_ = nullptr;
  int ctx_ = 0;
  std::string path_;
  uint16_t port_ = 0;
  uint32_t lookup_ = 0;  // a host look-up on its way, 0 for none
  std::vector<nwHttpHeaderEntry> headers_;
  std::unique_ptr<nwCHttpRequestHeaderBuilder> builder_;
  nwCHttpResponse response_;
};
