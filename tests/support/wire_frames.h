// Bytes of the binary protocols written out by hand, as the tests' own oracle: fields,
// fixed text fields and framed messages, all as std::string so they compare directly
// with what a scripted peer received.
#pragma once
#include <cstdint>
#include <string>

std::string Le16(uint16_t v);
std::string Le32(uint32_t v);
std::string Le64(int64_t v);
// text padded with zero bytes to size (text must be shorter or equal).
std::string Field(const std::string& text, size_t size);
// Header with the exact payload length, then the payload: what a peer may send.
std::string RawFrame(uint16_t category, uint16_t command, const std::string& payload);
// Header, payload and zero padding to a multiple of 8, with the padded payload length:
// what a sender of the system must write.
std::string PaddedFrame(uint16_t category, uint16_t command, const std::string& payload);
