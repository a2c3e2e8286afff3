/*
 * Checks how messages are framed and how the stream dispatcher reads them back. A frame is a
 * 14-byte header, holding category, command, six zero bytes and a 32-bit length, followed by the
 * payload, and the whole frame is padded to a multiple of 8. The dispatcher waits for whole padded
 * frames and hands each one to the handler for its category and command. It skips frames that no
 * handler claims, stops on an impossible length, and offers raw handlers the unread bytes again
 * and again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netcore/framing.h"
#include "netcore/stream_dispatcher.h"

namespace {

struct Seen {
  std::vector<std::string> payloads;
  // Handler that records each payload it is given, including any padding the dispatcher passes
  // along.
  static void On(const void* p, uint32_t n, void* self) {
    static_cast<Seen*>(self)->payloads.emplace_back(static_cast<const char*>(p), n);
  }
};

std::vector<uint8_t> Frame(uint16_t category, uint16_t command, const std::string& payload) {
  return nwBuildFramedMessage(category, command, payload.data(), static_cast<uint32_t>(payload.size()));
}

TEST(Framing, PadsTheWholeMessageToEightBytes) {
  struct Case {
    uint32_t payload;
    size_t total;
    uint32_t headerLength;
  } cases[] = {{17, 32, 18}, {10, 24, 10}, {0, 16, 2}, {2, 16, 2}, {3, 24, 10}};
  for (const Case& c : cases) {
    std::vector<uint8_t> m = Frame(0x0300, 131, std::string(c.payload, 'p'));
    ASSERT_EQ(c.total, m.size()) << c.payload;
    nwFrameHeader h = nwReadFrameHeader(m.data());
    EXPECT_EQ(0x0300, h.category);
    EXPECT_EQ(131, h.command);
    EXPECT_EQ(c.headerLength, h.payloadLength) << c.payload;
    // Bytes 4 to 9 of the header are always zero.
    EXPECT_EQ(std::vector<uint8_t>(6, 0), std::vector<uint8_t>(m.begin() + 4, m.begin() + 10));
  }
  std::vector<uint8_t> m = Frame(0x0102, 0x0a0b, "x");
  // Little-endian category and command, six zeros, length 2 (1 byte padded to 2), then 'x' and one
  // padding zero.
  const uint8_t head[] = {0x02, 0x01, 0x0b, 0x0a, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'x', 0};
  EXPECT_EQ(0, std::memcmp(head, m.data(), sizeof head));
}

TEST(StreamDispatcher, WaitsForWholeMessagesAndSkipsUnknownOnes) {
  nwCStreamDispatcher d;
  Seen seen;
  d.AddHandler(256, 4, Seen::On, &seen);
  std::vector<uint8_t> one = Frame(256, 4, "abcdef");  // 14 + 6 = 20 bytes, no padding
  // 14 header bytes plus 6 payload bytes is 20, which the framing pads to 24.
  ASSERT_EQ(24u, one.size());
  // Neither a partial header nor a full header without the whole padded frame is consumed.
  EXPECT_EQ(0u, d.FeedLoop(one.data(), 13));
  EXPECT_EQ(0u, d.FeedLoop(one.data(), 23));
  EXPECT_EQ(24u, d.FeedLoop(one.data(), 24));
  ASSERT_EQ(1u, seen.payloads.size());
  EXPECT_EQ(std::string("abcdef\0\0\0\0", 10), seen.payloads[0]) << "the padding is payload";

  std::vector<uint8_t> stream = Frame(256, 4, "1");
  std::vector<uint8_t> unknown = Frame(768, 131, "not ours, skipped whole");
  std::vector<uint8_t> third = Frame(256, 4, "third message");
  stream.insert(stream.end(), unknown.begin(), unknown.end());
  stream.insert(stream.end(), third.begin(), third.begin() + third.size() / 2);
  seen.payloads.clear();
  // The first frame and the unclaimed one are consumed whole, and the half frame at the end stays
  // unread for a later feed.
  EXPECT_EQ(16u + unknown.size(), d.FeedLoop(stream.data(), static_cast<uint32_t>(stream.size())));
  EXPECT_EQ(1u, seen.payloads.size());
}

TEST(StreamDispatcher, OversizedLengthFailsAndStopConsumesNothing) {
  nwCStreamDispatcher d;
  Seen seen;
  d.AddHandler(256, 1, Seen::On, &seen);
  std::vector<uint8_t> m = Frame(256, 1, "x");
  // Overwrites the length field at offset 10 with 0x7FFFFFFF, far beyond the bytes fed.
  m[10] = 0xFF, m[11] = 0xFF, m[12] = 0xFF, m[13] = 0x7F;
  EXPECT_EQ(0u, d.FeedLoop(m.data(), static_cast<uint32_t>(m.size())));
  EXPECT_TRUE(d.Failed());

  nwCStreamDispatcher stopped;
  stopped.AddHandler(256, 1, Seen::On, &seen);
  // After Stop the dispatcher consumes nothing and calls no handler.
  stopped.Stop();
  std::vector<uint8_t> ok = Frame(256, 1, "x");
  EXPECT_EQ(0u, stopped.FeedLoop(ok.data(), static_cast<uint32_t>(ok.size())));
  EXPECT_TRUE(seen.payloads.empty());
}

TEST(StreamDispatcher, RawHandlerIsOfferedTheRestInTheSameFeed) {
  struct Taker {
    std::vector<uint32_t> offers;
    static uint32_t On(const void*, uint32_t n, void* self) {
      auto* t = static_cast<Taker*>(self);
      t->offers.push_back(n);
      return n >= 10 ? 10 : 0;
    }
  } taker;
  nwCStreamDispatcher d;
  d.AddRawHandler(Taker::On, &taker);
  std::string data(25, 'r');
  // The raw handler takes 10 bytes of 25, then 10 of 15, then refuses the last 5, which ends the
  // loop with 20 consumed.
  EXPECT_EQ(20u, d.FeedLoop(reinterpret_cast<const uint8_t*>(data.data()), 25));
  EXPECT_EQ((std::vector<uint32_t>{25, 15, 5}), taker.offers);
}

}  // namespace
