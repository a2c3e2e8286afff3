/*
 * Checks the agent layer from two sides: the encoder that builds report payloads, and how frames
 * handed straight to the layer are decoded. The decoding test gets the layer's stack interface
 * through QueryInterface and feeds each frame to OnReceive. It then compares the listener calls
 * recorded as text with the expected list. Every frame must be consumed whole, whether or not it
 * reaches the listener.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcore/agent_layer.h"
#include "netcore/smart_ptr.h"
#include "tests/support/wire_frames.h"

namespace {

constexpr uint16_t kAgent = 0x0300;

// Writes each listener call as a line of text with its context number, so a single vector
// comparison checks both which callbacks ran and their order.
struct AgentRecorder : nwIAgentListener {
  std::vector<std::string> calls;
  void OnConnected(int ctx) override { calls.push_back("connected " + std::to_string(ctx)); }
  void OnReply(int ctx, uint8_t status) override {
    calls.push_back("reply " + std::to_string(ctx) + " " + std::to_string(status));
  }
  void OnClosed(int ctx) override { calls.push_back("closed " + std::to_string(ctx)); }
  void OnConnectFailed(int ctx) override { calls.push_back("connect failed " + std::to_string(ctx)); }
  void OnTimeout(int ctx) override { calls.push_back("timeout " + std::to_string(ctx)); }
};

TEST(AgentMessages, ReportsPayloadIsTheCountAndTheRecordsAsTheyAre) {
  // Two records of 298 bytes each; the encoded payload must be the little-endian count followed by
  // the record bytes exactly as given.
  std::string records = std::string(298, 'a') + std::string(298, 'b');
  std::vector<uint8_t> payload;
  ASSERT_TRUE(nwEncodeAgentReports(2, records.data(), &payload));
  EXPECT_EQ(Le32(2) + records, std::string(payload.begin(), payload.end()));
  // A count of zero needs no record pointer and yields just the four count bytes.
  ASSERT_TRUE(nwEncodeAgentReports(0, nullptr, &payload));
  EXPECT_EQ(Le32(0), std::string(payload.begin(), payload.end()));
  // A nonzero count with no record data is refused.
  EXPECT_FALSE(nwEncodeAgentReports(1, nullptr, &payload));
  EXPECT_FALSE(nwEncodeAgentReports(0x00FFFFFF, records.data(), &payload)) << "more than one message can carry";
}

TEST(AgentLayer, RepliesReachTheListenerAndOtherMessagesDoNot) {
  vmSmartPtr layer;
  ASSERT_TRUE(layer.CreateInstance(TID_AGENT_LAYER));
  AgentRecorder recorder;
  // Context 4 is handed back in every callback, which is why each expected line reads "reply 4
  // ...".
  layer.As<vmIAgentLayer>()->SetListener(&recorder, 4);
  void* stack = nullptr;
  ASSERT_EQ(NW_OK, layer.Get()->QueryInterface(IID_QOS_NET_STACK, &stack));
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> calls;
  } cases[] = {
      {"padded reply", PaddedFrame(kAgent, 131, "\x05"), {"reply 4 5"}},
      {"reply of one byte", RawFrame(kAgent, 131, "\x07"), {"reply 4 7"}},
      {"empty reply", RawFrame(kAgent, 131, ""), {}},
      {"an engine message", PaddedFrame(0x0100, 4, std::string(20, '\x01')), {}},
      {"report command", PaddedFrame(kAgent, 154, Le32(0)), {}},
  };
  // Clearing the recorder first keeps one case's calls out of the next case's comparison.
  for (const Case& c : cases) {
    recorder.calls.clear();
    uint32_t consumed = static_cast<nwIQoSNetStack*>(stack)->OnReceive(
        reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<uint32_t>(c.bytes.size()));
    // Frames that reach no callback (an empty reply, an engine message, command 154) must still be
    // consumed in full.
    EXPECT_EQ(c.bytes.size(), consumed) << c.what;
    EXPECT_EQ(c.calls, recorder.calls) << c.what;
  }
}

}  // namespace
