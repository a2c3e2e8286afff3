/*
 * Checks the HTTP client layer on a live connection against a scripted local server. It covers the
 * URL parser's rules for scheme and port, the exact request text the layer sends, and the order in
 * which it reports listener events. It also covers response header lookup and when a body counts
 * as complete. Tests pump the network harness until the listener records a close, then inspect the
 * recorded calls or the bytes the server received.
 */
#include <gtest/gtest.h>

#include "netcore/http_client_layer.h"
#include "tests/support/netcore_harness.h"
#include "tests/support/scripted_server.h"

namespace {

// Events the connection reports, used for every opened connection together with the send-empty
// event.
constexpr uint32_t kMask = QOS_EVENT_CONNECT_FAILED | QOS_EVENT_IDLE_TIMEOUT | QOS_EVENT_CLOSE;

struct RecordingListener : nwIHttpClientExEventListener {
  std::vector<std::string> calls;
  std::vector<std::string> bodies;
  void OnConnected(int) override { calls.push_back("connected"); }
  void OnHeaders(int) override { calls.push_back("headers"); }
  uint32_t OnBody(int, const uint8_t* data, uint32_t length) override {
    calls.push_back("body");
    bodies.emplace_back(reinterpret_cast<const char*>(data), length);
    // Claims every body byte it is given.
    return length;
  }
  void OnComplete(int) override { calls.push_back("complete"); }
  void OnSendReady(int) override { calls.push_back("send ready"); }
  void OnClosed(int) override { calls.push_back("closed"); }
  void OnConnectFailed(int) override { calls.push_back("connect failed"); }
  void OnTimeout(int) override { calls.push_back("timeout"); }
  void OnHostUnreachable(int) override { calls.push_back("unreachable"); }
  int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }
  std::string Body() const {
    std::string all;
    for (const std::string& b : bodies) all += b;
    return all;
  }
};

class HttpLayerTest : public ::testing::Test {
 protected:
  // A connection with the HTTP layer, listening with listener_.
  vmIHttpClientExLayer* NewLayer() {
    connection_.CreateInstance(TID_QOS_CONTEXT);
    auto* c = connection_.As<cpCQoSContext>();
    c->Open(QOS_ACTION_HIGH, kMask | QOS_EVENT_SEND_EMPTY, nullptr);
    EXPECT_EQ(CP_OK, c->PushLayer(TID_HTTP_CLIENT_LAYER));
    auto* layer = static_cast<vmIHttpClientExLayer*>(c->GetTopLayer());
    // The listener gets id 7, so its callbacks can be told apart from those of another listener.
    layer->SetListener(&listener_, 7);
    return layer;
  }
  std::string Url(const ScriptedServer& s, const std::string& path, const char* host = "127.0.0.1") {
    return std::string("http://") + host + ":" + std::to_string(s.Port()) + path;
  }
  bool WaitClosed() {
    // Waits for exactly one close, with a bound of 5000 passed to the harness.
    return net_.PumpUntil([&] { return listener_.Count("closed") == 1; }, 5000);
  }
  // Sends one GET for path and answers with response; the request bytes come back.
  std::string RequestFor(const std::string& path, const std::vector<std::pair<const char*, const char*>>& headers = {}) {
    ScriptedServer server;
    // The server reads one request, answers 204 and closes, so the layer's close ends the wait.
    server.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 204 No Content\r\n\r\n"), Peer::Close()});
    vmIHttpClientExLayer* layer = NewLayer();
    // The host is given as LocalHost so the Host header shows whether its case is kept.
    EXPECT_EQ(NW_OK, layer->Open(Url(server, path, "LocalHost").c_str()));
    for (auto& h : headers) layer->SetRequestHeader(h.first, h.second);
    layer->SendGet();
    layer->SendGet();  // a layer carries one request
    EXPECT_TRUE(WaitClosed());
    return server.Received(0);
  }

  NetcoreHarness net_;
  vmSmartPtr connection_;
  RecordingListener listener_;
};

// The fixed header lines every request starts with, in order, before any caller headers.
std::string Request(const std::string& target, const std::string& extra = "") {
  return "GET " + target +
         " HTTP/1.1\r\nAccept: */*\r\nReferer: http://www.velmor.co.kr/\r\nAccept-Language: ko\r\n"
         "User-Agent: NorpeClient\r\n" +
         extra;
}

TEST(HttpUrl, ParsesSchemeHostPortAndPath) {
  nwParsedUrl u;
  // The scheme is matched without regard to case, while the host keeps its case.
  ASSERT_TRUE(nwParseHttpUrl("HTTP://Example.COM:8080/Dir/File.bin", &u));
  EXPECT_EQ("Example.COM", u.host);
  EXPECT_EQ(8080, u.port);
  EXPECT_EQ("/Dir/File.bin", u.path);
  // With no port the default is 80, and with no path the path is empty.
  ASSERT_TRUE(nwParseHttpUrl("http://cdn.example", &u));
  EXPECT_EQ(80, u.port);
  EXPECT_EQ("", u.path);
  EXPECT_FALSE(nwParseHttpUrl("https://cdn.example/a", &u));
  EXPECT_FALSE(nwParseHttpUrl("ftp://cdn.example/a", &u));
  // Leading zeros are allowed as long as the value stays within 1 to 65535.
  ASSERT_TRUE(nwParseHttpUrl("http://h:065535/x", &u));
  EXPECT_EQ(65535, u.port);
}

TEST(HttpUrl, APortThatIsNotANumberOfAPortIsRefused) {
  nwParsedUrl u;
  // Refused ports include trailing text, an empty port, 0, 65536, and 4294967376, which is 2^32 +
  // 80 and must not wrap to 80. A sign or a leading space is refused too.
  for (const char* url : {"http://h:80File.bin", "http://h:/a", "http://h:0/a", "http://h:65536/a",
                          "http://h:4294967376/a", "http://h:-80/a", "http://h: 80/a", "http://h:8080x/a"})
    EXPECT_FALSE(nwParseHttpUrl(url, &u)) << url;
}

TEST_F(HttpLayerTest, RequestTextHasTheFixedHeadersInOrder) {
  // A caller header such as Range goes right after the fixed lines, ahead of Host and Connection.
  std::string expected = Request("/Dir/File.bin", "Range: bytes=100-\r\nHost: LocalHost\r\nConnection: Keep-Alive\r\n\r\n");
  EXPECT_EQ(expected, RequestFor("/Dir/File.bin", {{"Range", "bytes=100-"}}));
}

TEST_F(HttpLayerTest, TargetSegmentsAndQueryAreReEncoded) {
  std::string tail = "Host: LocalHost\r\nConnection: Keep-Alive\r\n\r\n";
  // Spaces become %20 and an existing % becomes %25. The slash before the query is dropped, and a
  // query item without '=' is left out.
  EXPECT_EQ(Request("/a%20b/c%2520d?x=1&y=%2520v", tail), RequestFor("/a b/c%20d/?x=1&flag&y=%20v"));
  // Clears the recorded calls so the next wait again sees exactly one close.
  listener_ = RecordingListener();
  // Empty path segments collapse, and bytes above 0x7F are percent-encoded with uppercase hex.
  EXPECT_EQ(Request("/dir/%C7%D1.bin", tail), RequestFor("//dir//\xC7\xD1.bin"));
}

TEST_F(HttpLayerTest, OtherHeadersFollowEncodedExceptCookie) {
  // A caller's Connection value replaces the fixed Keep-Alive in its place. The other headers
  // follow in the order given, with values encoded except Cookie.
  std::string expected = Request("/f", "Host: LocalHost\r\nConnection: close\r\nX-Token: a%20b%2Fc\r\nCookie: k=v; x\r\n\r\n");
  EXPECT_EQ(expected, RequestFor("/f", {{"X-Token", "a b/c"}, {"Connection", "close"}, {"Cookie", "k=v; x"}}));
}

TEST_F(HttpLayerTest, HeadersAndBodyInOneDeliveryAndCompleteOnContentLength) {
  ScriptedServer server;
  server.AddConnection({Peer::ReadRequest(),
                        Peer::Send("HTTP/1.1 206 Partial Content\r\nContent-Type: text/plain\r\n"
                                   "Content-Length: 10\r\nX-Name: %41bc%4\r\n\r\n0123456789extra"),
                        Peer::Close()});
  vmIHttpClientExLayer* layer = NewLayer();
  layer->Open(Url(server, "/x").c_str());
  layer->SendGet();
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ("connected", listener_.calls[0]);
  EXPECT_EQ("headers", listener_.calls[1]);
  EXPECT_EQ("body", listener_.calls[2]);
  // The listener receives all 15 bytes in one delivery, even though Content-Length is 10.
  EXPECT_EQ("0123456789extra", listener_.Body());
  EXPECT_EQ(1, listener_.Count("complete"));
  int status = 0;
  layer->GetStatusCode(&status);
  EXPECT_EQ(206, status);
  uint64_t length = 0;
  layer->GetContentLength(&length);
  EXPECT_EQ(10u, length);
  vmCString value;
  ASSERT_EQ(NW_OK, layer->GetResponseHeader("content-type", &value));
  EXPECT_STREQ("text/plain", value.c_str());
  // Header lookup ignores case and a trailing colon, and the value is percent-decoded while the
  // incomplete %4 stays as it is.
  ASSERT_EQ(NW_OK, layer->GetResponseHeader("x-name:", &value));
  EXPECT_STREQ("Abc%4", value.c_str());
  EXPECT_EQ(NW_E_FAIL, layer->GetResponseHeader("Location", &value));
  // An unknown header and an empty name both fail.
  EXPECT_EQ(NW_E_FAIL, layer->GetResponseHeader("", &value));
  ASSERT_EQ(NW_OK, layer->GetResponseHeaderText(&value));
  EXPECT_EQ(0, std::string(value.c_str()).find("HTTP/1.1 206 Partial Content\r\n"));
}

TEST_F(HttpLayerTest, ContentLengthWithoutSpaceIsNotAHeaderAndBodyComesInPieces) {
  ScriptedServer server;
  // The status and headers, then the body, arrive in several small sends rather than one.
  server.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\n", 7, 20),
                        Peer::Send("hello", 2, 30), Peer::Close()});
  vmIHttpClientExLayer* layer = NewLayer();
  layer->Open(Url(server, "/p").c_str());
  layer->SendGet();
  ASSERT_TRUE(WaitClosed());
  uint64_t length = 99;
  layer->GetContentLength(&length);
  // Without a space after the colon the line is not read as Content-Length, so the length stays 0.
  EXPECT_EQ(0u, length);
  EXPECT_EQ("hello", listener_.Body());
  EXPECT_EQ(0, listener_.Count("complete")) << "the end of such a body is the close";
}

TEST_F(HttpLayerTest, HeaderBlockThatNeverEndsFailsTheConnection) {
  ScriptedServer server;
  // The header block never ends, and after more than 70000 bytes the layer closes without
  // reporting headers or body.
  server.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 200 OK\r\nX-Junk: " + std::string(70000, 'j')),
                        Peer::Stall()});
  vmIHttpClientExLayer* layer = NewLayer();
  layer->Open(Url(server, "/p").c_str());
  layer->SendGet();
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(0, listener_.Count("headers"));
  EXPECT_EQ(0, listener_.Count("body"));
}

TEST_F(HttpLayerTest, BadUrlsAndRefusedConnects) {
  vmIHttpClientExLayer* layer = NewLayer();
  EXPECT_EQ(NW_E_FAIL, layer->Open(nullptr));
  EXPECT_EQ(NW_E_FAIL, layer->Open(""));
  EXPECT_EQ(NW_E_FAIL, layer->Open("https://127.0.0.1/x"));
  // A header with an empty value is refused.
  EXPECT_EQ(NW_E_FAIL, layer->SetRequestHeader("Range", ""));
  std::string url = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/x";
  EXPECT_EQ(NW_OK, layer->Open(url.c_str()));
  ASSERT_TRUE(WaitClosed());
  // A refused connect gives only the connect failure and then the close.
  EXPECT_EQ((std::vector<std::string>{"connect failed", "closed"}), listener_.calls);
}

TEST_F(HttpLayerTest, ANameIsLookedUpWithoutBlockingTheCallerAndACloseCancelsTheLookUp) {
  ScriptedServer server;
  server.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 204 No Content\r\n\r\n"), Peer::Close()});
  vmIHttpClientExLayer* layer = NewLayer();
  ASSERT_EQ(NW_OK, layer->Open(Url(server, "/named", "localhost").c_str()));
  int state = -1;
  connection_.As<cpCQoSContext>()->GetState(&state);
  // Open returns while the name look-up is still pending, and a GET sent before the connect still
  // goes out.
  EXPECT_EQ(QOS_STATE_CREATED, state) << "the caller does not wait for the look-up";
  layer->SendGet();
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(0u, server.Received(0).find("GET /named HTTP/1.1\r\n"));

  RecordingListener second;
  ScriptedServer unused;
  layer = NewLayer();
  // Replaces listener_ on this second layer, so only the second listener can record its events.
  layer->SetListener(&second, 8);
  ASSERT_EQ(NW_OK, layer->Open(Url(unused, "/gone", "localhost").c_str()));
  connection_.As<cpCQoSContext>()->Close();
  // The connection is closed and dropped before its look-up finishes, so the later answer must not
  // connect. The server therefore accepts nothing, and the close is the only event.
  connection_.Reset();  // the layer goes with its connection; its answer must find nothing
  net_.PumpFor(500);
  EXPECT_EQ(0, unused.Accepted());
  EXPECT_EQ((std::vector<std::string>{"closed"}), second.calls);
}

TEST_F(HttpLayerTest, LayerAnswersItsStackInterfaceOnly) {
  vmIHttpClientExLayer* layer = NewLayer();
  void* stack = nullptr;
  EXPECT_EQ(NW_OK, layer->QueryInterface(IID_QOS_NET_STACK, &stack));
  // The stack interface leads back to the same object as the layer pointer.
  auto* object = static_cast<nwCHttpClientExLayer*>(static_cast<nwIQoSNetStack*>(stack));
  EXPECT_EQ(static_cast<vmIHttpClientExLayer*>(object), layer);
  void* other = nullptr;
  // Any other interface fails and sets the out pointer to null.
  EXPECT_EQ(NW_E_FAIL, layer->QueryInterface(8213, &other));
  EXPECT_EQ(nullptr, other);
}

}  // namespace
