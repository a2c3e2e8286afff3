// The binary message framing of the local-engine and agent protocols: a 14-byte
// little-endian header {u16 category, u16 command, 6 zero bytes, u32 payload length}
// and the payload, the whole message padded with zeros to a multiple of 8 bytes. The
// padding counts as payload: the header's length is the padded total minus 14.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t kFrameHeaderSize = 14;
// No message of either protocol comes near this; a longer one is a broken or hostile peer.
constexpr uint32_t kMaxFramePayload = 16 * 1024 * 1024;

struct nwFrameHeader {
  uint16_t category;
  uint16_t command;
  uint32_t payloadLength;
};

std::vector<uint8_t> nwBuildFramedMessage(uint16_t category, uint16_t command, const void* payload,
                                          uint32_t length);
// Reads a header from at least kFrameHeaderSize bytes.
nwFrameHeader nwReadFrameHeader(const uint8_t* bytes);
