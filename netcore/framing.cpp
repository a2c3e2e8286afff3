/*
 * Builds frames in a zero-filled buffer, so the six reserved header bytes and the padding need no
 * writes, and reads headers without any check.
 */
#include "netcore/framing.h"

#include <cstring>

#include "netcore/wire_bytes.h"

std::vector<uint8_t> nwBuildFramedMessage(uint16_t category, uint16_t command, const void* payload,
                                          uint32_t length) {
  // Rounds header plus payload up to 8: a 5-byte payload gives 19, rounded to 24 bytes, and the
  // header's length field says 10.
  uint32_t total = (kFrameHeaderSize + length + 7) / 8 * 8;
  std::vector<uint8_t> message(total, 0);
  nwPutU16(&message[0], category);
  nwPutU16(&message[2], command);
  nwPutU32(&message[10], total - kFrameHeaderSize);
  if (length) std::memcpy(&message[kFrameHeaderSize], payload, length);
  return message;
}

nwFrameHeader nwReadFrameHeader(const uint8_t* bytes) {
  return {nwGetU16(bytes), nwGetU16(bytes + 2), nwGetU32(bytes + 10)};
}
