/*
 * Builds protocol bytes by hand: little-endian integers, zero-padded text fields and framed
 * messages. Every frame starts with a 14-byte header: category, command, six zero bytes, then the
 * 32-bit payload length.
 */
#include "tests/support/wire_frames.h"

namespace {

std::string Header(uint16_t category, uint16_t command, uint32_t length) {
  return Le16(category) + Le16(command) + std::string(6, '\0') + Le32(length);
}

}  // namespace

// Low byte first, so 0x1234 gives the bytes 0x34 then 0x12.
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16)); }

// The cast to uint64_t keeps the two's-complement bits, so -1 becomes eight 0xFF bytes.
std::string Le64(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  return Le32(static_cast<uint32_t>(u)) + Le32(static_cast<uint32_t>(u >> 32));
}

std::string Field(const std::string& text, size_t size) { return text + std::string(size - text.size(), '\0'); }

std::string RawFrame(uint16_t category, uint16_t command, const std::string& payload) {
  return Header(category, command, static_cast<uint32_t>(payload.size())) + payload;
}

std::string PaddedFrame(uint16_t category, uint16_t command, const std::string& payload) {
  // Rounds header plus payload up to a multiple of 8. A 5-byte payload gives (14 + 5 + 7) / 8 * 8
  // = 24 bytes in all, so 5 zero bytes follow it and the header's length reads 10.
  size_t total = (14 + payload.size() + 7) / 8 * 8;
  std::string padded = payload + std::string(total - 14 - payload.size(), '\0');
  return Header(category, command, static_cast<uint32_t>(padded.size())) + padded;
}
