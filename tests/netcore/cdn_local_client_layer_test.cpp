/*
 * Checks the CDN local client layer, which decodes messages from a local download engine and
 * frames the launcher's requests to it. EngineDecodingTest builds byte strings with the
 * wire_frames helpers, feeds them straight into the layer's stack interface, and compares the text
 * the recorder writes for each listener call; every input must also be consumed whole. The
 * standalone test checks that a payload too short for its fixed fields marks the dispatcher failed
 * and stops decoding. EngineConnectionTest drives a real connection to a scripted loopback engine,
 * checking outgoing frames byte for byte, the order of callbacks, and closing on a bad message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcore/cdn_local_client_layer.h"
#include "tests/support/fake_clock.h"
#include "tests/support/netcore_harness.h"
#include "tests/support/scripted_server.h"
#include "tests/support/wire_frames.h"

namespace {

// Category of engine messages. A frame with the same command under another category (0x0300 below)
// must reach no callback.
constexpr uint16_t kEngine = 0x0100;

std::string N(int64_t v) { return std::to_string(v); }

// Writes every listener call as one line of text.
struct EngineRecorder : nwICDNLocalClientEventListener {
  std::vector<std::string> calls;

  // The " @ctx" suffix shows the context number given to SetListener. OnResumeQuery receives no
  // context, so its lines have no suffix.
  void Add(int ctx, const std::string& text) { calls.push_back(text + " @" + N(ctx)); }
  void OnEngineConnected(int ctx) override { Add(ctx, "connected"); }
  void OnJobAccepted(int ctx, const nwEngineJobAccepted& m) override {
    Add(ctx, "accepted job " + N(m.jobId) + " engine " + N(m.engineJobId) + " files " + N(m.fileCount) + " total " +
                 N(m.totalBytes));
  }
  void OnJobError(int ctx, const nwEngineJobError& m) override {
    Add(ctx, "error job " + N(m.jobId) + " [" + m.text + "]");
  }
  void OnJobProgress(int ctx, const nwEngineJobProgress& m) override {
    std::string text = "progress engine " + N(m.engineJobId) + " files " + N(m.fileCount) + " index " +
                       N(m.fileIndex) + " total " + N(m.totalBytes) + " done " + N(m.bytesDone) + " speed " +
                       N(m.speedSample) + " time " + N(m.sampleTime) + " entries";
    // Each entry is written in brackets with its text last, so an empty text shows as a space
    // before "]", as the expected strings require.
    for (const nwEngineProgressEntry& e : m.entries)
      text += " [" + e.name + " " + N(e.size) + " " + N(e.bytesDone) + " " + N(e.speedSample) + " " + N(e.flag) +
              " " + e.text + "]";
    Add(ctx, text);
  }
  void OnFileCompleted(int ctx, const nwEngineFileCompleted& m) override {
    Add(ctx, "completed engine " + N(m.engineJobId) + " [" + m.localPath + "] [" + m.urls + "]");
  }
  void OnFileCompletedAs(int ctx, const nwEngineFileCompleted& m) override {
    Add(ctx, "completed as engine " + N(m.engineJobId) + " [" + m.localPath + "] [" + m.secondPath + "] [" + m.urls +
                 "]");
  }
  void OnJobFinished(int ctx, const nwEngineJobFinished& m) override {
    Add(ctx, "finished engine " + N(m.engineJobId) + " files " + N(m.filesCompleted) + " failed " + N(m.failed));
  }
  void OnJobNotice(int ctx, const nwEngineJobNotice& m) override {
    Add(ctx, "notice engine " + N(m.engineJobId) + " flag " + N(m.flag) + " [" + m.text + "]");
  }
  void OnNetworkBad(int ctx) override { Add(ctx, "network bad"); }
  void OnNetworkRestored(int ctx) override { Add(ctx, "network restored"); }
  void OnEngineClosed(int ctx) override { Add(ctx, "closed"); }
  void OnEngineConnectFailed(int ctx) override { Add(ctx, "connect failed"); }
  void OnResumeQuery(uint32_t jobId) override { calls.push_back("resume query job " + N(jobId)); }
};

// The sixteen words of a progress message announcing `entries` entries; the words
// nobody reads hold junk.
std::string ProgressWords(uint32_t entries) {
  // In the order the expected strings read it: junk, engine job 42, junk, file count 5, file index
  // 2, total 5000000000 and bytes done 400 as 64-bit values, speed 77, junk, sample time as a
  // 64-bit value, two junk words, and the entry count. That is 64 bytes.
  return Le32(0xAAAA) + Le32(42) + Le32(0xBBBB) + Le32(5) + Le32(2) + Le64(5000000000LL) + Le64(400) + Le32(77) +
         Le32(0xCCCC) + Le64(1700000000) + Le32(0xDDDD) + Le32(0xEEEE) + Le32(entries);
}

std::string ProgressEntry(const std::string& name, const std::string& tail) {
  // The name in a 33-byte field, size 1000 and bytes done 250 as 64-bit values, speed 64, 11
  // filler bytes and flag 1. That fixed part is 33+8+8+4+11+1 = 65 bytes, so cutting an entry to
  // 64 bytes stops just before the flag. `tail` carries the text and, when the caller includes
  // one, its zero terminator.
  return Field(name, 33) + Le64(1000) + Le64(250) + Le32(64) + std::string(11, 'x') + '\x01' + tail;
}

// Fields of messages 7 and 15 up to the local path.
std::string CompletedHead(const std::string& path) {
  // Junk, engine job 42, a 32-byte job field, one byte 1, and the path in a 260-byte field:
  // 4+4+32+1+260 = 301 bytes. Cutting this to 300 bytes therefore ends inside the path.
  return Le32(0xAAAA) + Le32(42) + Field("job", 32) + '\x01' + Field(path, 260);
}

class EngineDecodingTest : public ::testing::Test {
 protected:
  // Context 7 is why the expected lines end in "@7". The layer is reached through its stack
  // interface, just as a connection would reach it.
  EngineDecodingTest() {
    layer_.CreateInstance(TID_CDN_LOCAL_CLIENT_LAYER);
    layer_.As<vmICDNLocalClientLayer>()->SetListener(&recorder_, 7);
    void* stack = nullptr;
    layer_.Get()->QueryInterface(IID_QOS_NET_STACK, &stack);
    stack_ = static_cast<nwIQoSNetStack*>(stack);
  }

  // Hands the bytes to the layer as a connection would; answers what it consumed.
  uint32_t Feed(const std::string& bytes) {
    return stack_->OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  }

  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> calls;
  };
  // Clears the recorder before each case, so one case's calls cannot show up in the next. Each
  // case must be consumed whole as well as produce exactly its calls.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      recorder_.calls.clear();
      EXPECT_EQ(c.bytes.size(), Feed(c.bytes)) << c.what << ": consumed whole";
      EXPECT_EQ(c.calls, recorder_.calls) << c.what;
    }
  }

  vmSmartPtr layer_;
  nwIQoSNetStack* stack_ = nullptr;
  EngineRecorder recorder_;
};

TEST_F(EngineDecodingTest, EveryEngineMessageReachesItsListenerSlot) {
  // The first entry's text is "first" with its terminator; the second entry's text is a lone zero,
  // so it decodes as empty.
  std::string entries = ProgressEntry("a.bin", std::string("first\0", 6)) + ProgressEntry("b.bin", std::string("\0", 1));
  // Each command from 4 to 16 goes to its own callback. Command 16 names a job but carries no
  // context. Command 15 holds a second 260-byte path before its URL list. An unknown command and a
  // frame of another category are consumed with no call.
  Check({
      {"4", PaddedFrame(kEngine, 4, Le32(1) + Le32(2) + Le32(3) + Le64(5000000000LL)),
       {"accepted job 1 engine 2 files 3 total 5000000000 @7"}},
      {"5 without entries", PaddedFrame(kEngine, 5, ProgressWords(0)),
       {"progress engine 42 files 5 index 2 total 5000000000 done 400 speed 77 time 1700000000 entries @7"}},
      {"5 with two entries", PaddedFrame(kEngine, 5, ProgressWords(2) + entries),
       {"progress engine 42 files 5 index 2 total 5000000000 done 400 speed 77 time 1700000000 entries"
        " [a.bin 1000 250 64 1 first] [b.bin 1000 250 64 1 ] @7"}},
      {"7", PaddedFrame(kEngine, 7, CompletedHead("C:\\dl\\a.exe") + std::string("http://a/a.exe|http://b/a.exe\0", 30)),
       {"completed engine 42 [C:\\dl\\a.exe] [http://a/a.exe|http://b/a.exe] @7"}},
      {"15", PaddedFrame(kEngine, 15, CompletedHead("C:\\dl\\a.tmp") + Field("C:\\dl\\a.exe", 260) +
                                          std::string("http://a/a.exe\0", 15)),
       {"completed as engine 42 [C:\\dl\\a.tmp] [C:\\dl\\a.exe] [http://a/a.exe] @7"}},
      {"6", PaddedFrame(kEngine, 6, Le32(0xAAAA) + Le32(42) + Le32(0xBBBB) + Le32(12) + Le32(1)),
       {"finished engine 42 files 12 failed 1 @7"}},
      {"11", PaddedFrame(kEngine, 11, Le32(3) + Le32(0xAAAA) + std::string("disk error\0", 11) + std::string(16, 'x')),
       {"error job 3 [disk error] @7"}},
      {"8", PaddedFrame(kEngine, 8, Le32(0xAAAA) + Le32(42) + '\x01' + std::string("low disk\0", 9) + std::string(16, 'x')),
       {"notice engine 42 flag 1 [low disk] @7"}},
      {"9", PaddedFrame(kEngine, 9, std::string(16, 'x')), {"network bad @7"}},
      {"10", PaddedFrame(kEngine, 10, std::string(16, 'x')), {"network restored @7"}},
      {"16 without context", PaddedFrame(kEngine, 16, Le32(9)), {"resume query job 9"}},
      {"unknown command", PaddedFrame(kEngine, 99, Le32(9)), {}},
      {"another category", PaddedFrame(0x0300, 4, Le32(1) + Le32(2) + Le32(3) + Le64(4)), {}},
  });
}

TEST_F(EngineDecodingTest, OpenTextsAndEntryCountsAreBoundedByThePayload) {
  // A path filling its whole 260-byte field with no zero in it.
  const std::string path(260, 'p');
  // Appended after some cases: it must still decode as "resume query job 5", which shows that
  // reading stopped at the earlier frame's end and did not run into this one.
  const std::string next = RawFrame(kEngine, 16, Le32(5));
  // Counts and open texts are cut at the payload end. A claim of 1000 entries yields only the one
  // entry present, and an entry cut at 64 bytes (just before its flag) is dropped. A name or path
  // filling its field, or a text with no terminator, is read up to the field or payload end
  // without reaching into `next`.
  Check({
      {"5 claiming more entries than it holds",
       RawFrame(kEngine, 5, ProgressWords(1000) + ProgressEntry("a", std::string("t\0", 2))),
       {"progress engine 42 files 5 index 2 total 5000000000 done 400 speed 77 time 1700000000 entries"
        " [a 1000 250 64 1 t] @7"}},
      {"5 with its second entry cut before the flag byte",
       RawFrame(kEngine, 5, ProgressWords(2) + ProgressEntry("a", std::string("\0", 1)) +
                                ProgressEntry("b", "").substr(0, 64)),
       {"progress engine 42 files 5 index 2 total 5000000000 done 400 speed 77 time 1700000000 entries"
        " [a 1000 250 64 1 ] @7"}},
      {"5 with a name filling its field and an open text",
       RawFrame(kEngine, 5, ProgressWords(3) + ProgressEntry(std::string(33, 'N'), "open")) + next,
       {"progress engine 42 files 5 index 2 total 5000000000 done 400 speed 77 time 1700000000 entries"
        " [" + std::string(33, 'N') + " 1000 250 64 1 open] @7",
        "resume query job 5"}},
      {"7 ending after its path", RawFrame(kEngine, 7, CompletedHead("C:\\a")), {"completed engine 42 [C:\\a] [] @7"}},
      {"7 with a full path field and an open URL list", RawFrame(kEngine, 7, CompletedHead(path) + "http://x") + next,
       {"completed engine 42 [" + path + "] [http://x] @7", "resume query job 5"}},
      {"11 with an open text", RawFrame(kEngine, 11, Le32(3) + Le32(0) + "abc") + next,
       {"error job 3 [abc] @7", "resume query job 5"}},
  });
}

// A message too short for its fields is an engine fault: it reaches nobody, nothing
// after it is dispatched, and the stream is marked broken (the connection closes it).
TEST(EngineDecoding, APayloadTooShortForItsFieldsBreaksTheStream) {
  // Appended after every faulty frame. Decoding stops at the fault, so `next` produces no call and
  // stays unconsumed, and consumed equals the faulty frame's size.
  const std::string next = RawFrame(kEngine, 16, Le32(5));
  // Each case is short by at least one byte. Command 4 needs 20 bytes and gets 19. Command 5 lacks
  // the last of its sixteen words. Command 7 has 300 of its 301 head bytes. Command 15 has 259 of
  // 260 bytes of its second path. Command 6 needs 20 bytes and gets 16. Command 9 needs 16 and
  // gets 15. Command 16 needs a 4-byte word and gets 3.
  const std::pair<const char*, std::string> cases[] = {
      {"4 one byte short", RawFrame(kEngine, 4, std::string(19, '\x01'))},
      {"4 empty", RawFrame(kEngine, 4, "")},
      {"5 without its entry count", RawFrame(kEngine, 5, ProgressWords(0).substr(0, 60))},
      {"7 cut inside its path", RawFrame(kEngine, 7, CompletedHead("x").substr(0, 300))},
      {"15 without its second path", RawFrame(kEngine, 15, CompletedHead("C:\\a") + std::string(259, 'q'))},
      {"6 one word short", RawFrame(kEngine, 6, std::string(16, '\x01'))},
      {"11 without its second word", RawFrame(kEngine, 11, Le32(3) + "abc")},
      {"8 without its flag", RawFrame(kEngine, 8, Le32(0) + Le32(42))},
      {"9 short", RawFrame(kEngine, 9, std::string(15, '\0'))},
      {"10 empty", RawFrame(kEngine, 10, "")},
      {"16 short", RawFrame(kEngine, 16, std::string(3, '\x01'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // A fresh layer for each case, so one case's failed state cannot carry over into the next.
    vmSmartPtr layer;
    layer.CreateInstance(TID_CDN_LOCAL_CLIENT_LAYER);
    auto* client = layer.As<vmICDNLocalClientLayer>();
    EngineRecorder recorder;
    client->SetListener(&recorder, 7);
    // OnReceive and Dispatcher are called on the concrete class, reached from the interface by a
    // static cast.
    auto* concrete = static_cast<nwCCDNLocalClientLayer*>(client);
    std::string bytes = c.second + next;
    uint32_t consumed = concrete->OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(c.second.size(), consumed);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(concrete->Dispatcher().Failed());
  }
}

TEST_F(EngineDecodingTest, WithoutListenerMessagesAreConsumedQuietly) {
  // With the listener cleared, both frames must still be consumed in full, and nothing reaches the
  // recorder.
  layer_.As<vmICDNLocalClientLayer>()->SetListener(nullptr, 0);
  std::string bytes = PaddedFrame(kEngine, 16, Le32(9)) + PaddedFrame(kEngine, 9, std::string(16, '\0'));
  EXPECT_EQ(bytes.size(), Feed(bytes));
  EXPECT_TRUE(recorder_.calls.empty());
}

class EngineConnectionTest : public ::testing::Test {
 protected:
  // A connection set up as the engine downloader does it, with the client name queued.
  vmICDNLocalClientLayer* Open(const char* clientName) {
    // High action, only connect-failure events, a 1-second connect timeout, and the client layer
    // pushed on top. SendClientName runs before Connect, so the name waits in the send queue until
    // the connection is up.
    connection_.CreateInstance(TID_QOS_CONTEXT);
    vmIQoSContext* c = connection_.As<vmIQoSContext>();
    c->Open(QOS_ACTION_HIGH, QOS_EVENT_CONNECT_FAILED, nullptr);
    int oneSecond = 1;
    c->SetOption(QOS_OPTION_CONNECT_TIMEOUT, &oneSecond);
    EXPECT_EQ(CP_OK, c->PushLayer(TID_CDN_LOCAL_CLIENT_LAYER));
    auto* layer = static_cast<vmICDNLocalClientLayer*>(c->GetTopLayer());
    layer->SetListener(&recorder_, 3);
    layer->SendClientName(clientName);
    return layer;
  }
  void Connect(uint16_t port) {
    NetAddress to = NetcoreHarness::Loopback(port);
    connection_.As<vmIQoSContext>()->Connect(&to);
  }
  bool WaitClosed() {
    // Done once the last recorded call is the close on context 3. The 5000 ms bound keeps a hung
    // connection from stalling the test.
    return net_.PumpUntil([&] { return !recorder_.calls.empty() && recorder_.calls.back() == "closed @3"; }, 5000);
  }

  FakeClockScope clock_{1700000000, 0};
  NetcoreHarness net_;
  vmSmartPtr connection_;
  EngineRecorder recorder_;
};

TEST_F(EngineConnectionTest, QueuedMessagesGoOutInCallOrderFramedExactly) {
  // These ASSERTs pin the framing. With an empty name the frame is 280 bytes with 266 at offset
  // 10. The cancel frame's 8-byte payload makes 24 bytes, whose first 14 are category, command,
  // six zero bytes and 10.
  std::string expected = PaddedFrame(kEngine, 12, std::string(260, '\0'));
  ASSERT_EQ(280u, expected.size()) << "an empty client name";
  ASSERT_EQ(Le32(266), expected.substr(10, 4));
  // After the name come the frames for the Send calls below, in call order. The file list goes out
  // under category 0x0102 with command 14.
  expected += PaddedFrame(kEngine, 1, Field("K", 20)) + PaddedFrame(kEngine, 0, Le32(2) + std::string(13, '\0')) +
              PaddedFrame(kEngine, 17, Le32(0x11223344)) +
              PaddedFrame(0x0102, 14, Le32(0x11223344) + Le32(0) + Field("job", 32) + '\0');
  std::string cancel = PaddedFrame(kEngine, 3, Le32(0x11223344) + Le32(6));
  ASSERT_EQ(24u, cancel.size());
  ASSERT_EQ(Le16(kEngine) + Le16(3) + std::string(6, '\0') + Le32(10), cancel.substr(0, 14));
  expected += cancel + PaddedFrame(kEngine, 13, Le32(7) + Le32(8) + '\x09') +
              PaddedFrame(kEngine, 18, Le32(6) + Le32(0x11223344) + std::string("\x01\x01", 2));

  ScriptedServer engine;
  // The scripted engine reads exactly the expected number of bytes and then closes, so the
  // connection sees a peer close after everything has been sent.
  engine.AddConnection({Peer::ReadBytes(expected.size()), Peer::Close()});
  // Every request is queued before Connect, so all of them must leave, after the client name, in
  // the order they were made.
  vmICDNLocalClientLayer* layer = Open("");
  EXPECT_EQ(NW_OK, layer->SendJobKey("K"));
  EXPECT_EQ(NW_OK, layer->SendJobMode(2));
  EXPECT_EQ(NW_OK, layer->SendJobHandle(0x11223344));
  nwEngineFileList list{0x11223344, "job", 0, nullptr};
  EXPECT_EQ(NW_OK, layer->SendFileList(&list));
  EXPECT_EQ(NW_OK, layer->SendCancel(0x11223344, 6));
  EXPECT_EQ(NW_OK, layer->SendJobByte(7, 8, 9));
  EXPECT_EQ(NW_OK, layer->SendResumeAnswer(6, 0x11223344, 1, 1));
  Connect(engine.Port());
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(expected, engine.Received(0));
  // The engine sends nothing, so only connect and close reach the listener.
  EXPECT_EQ((std::vector<std::string>{"connected @3", "closed @3"}), recorder_.calls);
}

TEST_F(EngineConnectionTest, SendsTheClientNameOnceConnectedAndHearsTheEngine) {
  ScriptedServer engine;
  // The engine first reads the 280-byte client-name frame, then sends an accept, a resume query
  // and a restore notice, and closes.
  engine.AddConnection({Peer::ReadBytes(280),
                        Peer::Send(PaddedFrame(kEngine, 4, Le32(1) + Le32(2) + Le32(3) + Le64(4)) +
                                   PaddedFrame(kEngine, 16, Le32(1)) + PaddedFrame(kEngine, 10, std::string(16, '\0'))),
                        Peer::Close()});
  Open("QuentheraLauncher");
  Connect(engine.Port());
  ASSERT_TRUE(WaitClosed());
  // The name is padded into the 260-byte name field.
  EXPECT_EQ(PaddedFrame(kEngine, 12, Field("QuentheraLauncher", 260)), engine.Received(0));
  EXPECT_EQ((std::vector<std::string>{"connected @3", "accepted job 1 engine 2 files 3 total 4 @3",
                                      "resume query job 1", "network restored @3", "closed @3"}),
            recorder_.calls);
}

TEST_F(EngineConnectionTest, AShortOrOversizedMessageClosesTheConnection) {
  // One payload a word short for command 6, and one command-5 header claiming a length of
  // 0xFFFFFFF0.
  const std::string faults[] = {RawFrame(kEngine, 6, std::string(16, '\x01')),
                                Le16(kEngine) + Le16(5) + std::string(6, '\0') + Le32(0xFFFFFFF0)};
  for (const std::string& fault : faults) {
    ScriptedServer engine;
    engine.AddConnection({Peer::ReadBytes(280),
                          Peer::Send(PaddedFrame(kEngine, 4, Le32(1) + Le32(2) + Le32(3) + Le64(4)) + fault +
                                     PaddedFrame(kEngine, 16, Le32(1))),
                          Peer::Stall()});
    recorder_.calls.clear();
    // Drops the previous round's connection so that Open can build a new one for this fault.
    connection_.Reset();
    Open("");
    Connect(engine.Port());
    ASSERT_TRUE(WaitClosed());
    // The accept before the fault is delivered; the resume query after it never is, and the layer
    // closes the connection.
    EXPECT_EQ((std::vector<std::string>{"connected @3", "accepted job 1 engine 2 files 3 total 4 @3", "closed @3"}),
              recorder_.calls);
  }
}

TEST_F(EngineConnectionTest, EngineNotListeningFailsTheConnectThenCloses) {
  Open("QuentheraLauncher");
  // Nobody listens on this port, so the listener must see a connect failure and then the close,
  // with no "connected".
  Connect(RefusingPort());
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ((std::vector<std::string>{"connect failed @3", "closed @3"}), recorder_.calls);
}

}  // namespace
