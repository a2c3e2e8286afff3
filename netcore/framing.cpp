#include "netcore/framing.h"

#include <cstring>

namespace {

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::vector<uint8_t> nwBuildFramedMessage(uint16_t category, uint16_t command, const void* payload,
                                          uint32_t length) {
  uint32_t total = (kFrameHeaderSize + length + 7) / 8 * 8;
  std::vector<uint8_t> message(total, 0);
  PutU16(&message[0], category);
  PutU16(&message[2], command);
  PutU32(&message[10], total - kFrameHeaderSize);
  if (length) std::memcpy(&message[kFrameHeaderSize], payload, length);
  return message;
}

nwFrameHeader nwReadFrameHeader(const uint8_t* bytes) {
  return {GetU16(bytes), GetU16(bytes + 2), GetU32(bytes + 10)};
}
