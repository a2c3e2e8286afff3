/*
 * Lays out and reads little-endian protocol fields. The free functions convert single integers,
 * the writer appends each field to its byte vector in call order, and the reader walks a pointer
 * and a remaining count forward. Each read checks the remaining count before touching memory and
 * moves on only through Skip.
 */
#include "netcore/wire_bytes.h"

#include <cstring>

void nwPutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void nwPutU32(uint8_t* p, uint32_t v) {
  // The lowest byte goes first: 0x11223344 is written as 44 33 22 11.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t nwGetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t nwGetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void nwCWireWriter::U8(uint8_t v) { bytes_.push_back(v); }

void nwCWireWriter::U32(uint32_t v) {
  uint8_t field[4];
  nwPutU32(field, v);
  Bytes(field, sizeof field);
}

// Written as two 32-bit halves, low half first, which is the order I64 in the reader puts back
// together.
void nwCWireWriter::I64(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  U32(static_cast<uint32_t>(u));
  U32(static_cast<uint32_t>(u >> 32));
}

void nwCWireWriter::Zeros(uint32_t count) { bytes_.insert(bytes_.end(), count, 0); }

void nwCWireWriter::Bytes(const void* data, uint32_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + count);
}

void nwCWireWriter::Text(const char* text, uint32_t size) {
  // For size 8, "hi" gives 2 bytes and 6 zeros, and "hello world" is cut to 7 bytes with 1 zero,
  // so the field always ends in at least one NUL.
  uint32_t length = text ? static_cast<uint32_t>(strnlen(text, size - 1)) : 0;
  Bytes(text, length);
  Zeros(size - length);
}

void nwCWireWriter::String(const char* text) {
  if (text) Bytes(text, static_cast<uint32_t>(std::strlen(text)));
  U8(0);
}

bool nwCWireReader::U8(uint8_t* out) {
  if (left_ < 1) return false;
  *out = *at_;
  return Skip(1);
}

bool nwCWireReader::U32(uint32_t* out) {
  if (left_ < 4) return false;
  *out = nwGetU32(at_);
  return Skip(4);
}

bool nwCWireReader::I64(int64_t* out) {
  if (left_ < 8) return false;
  uint64_t low = nwGetU32(at_);
  uint64_t high = nwGetU32(at_ + 4);
  *out = static_cast<int64_t>(low | (high << 32));
  return Skip(8);
}

bool nwCWireReader::Skip(uint32_t count) {
  if (left_ < count) return false;
  at_ += count;
  left_ -= count;
  return true;
}

bool nwCWireReader::Text(uint32_t size, std::string* out) {
  if (left_ < size) return false;
  const char* text = reinterpret_cast<const char*>(at_);
  // strnlen is bounded by size, so a field the peer filled without a NUL is taken whole, and the
  // read never goes past the field.
  out->assign(text, strnlen(text, size));
  return Skip(size);
}

void nwCWireReader::String(std::string* out) {
  out->clear();
  if (left_ == 0) return;
  const char* text = reinterpret_cast<const char*>(at_);
  size_t length = strnlen(text, left_);
  out->assign(text, length);
  // The NUL is consumed along with the text. For "ab\0cd" with 5 left, 3 bytes are skipped and
  // "cd" remains; with no NUL, everything left is consumed.
  Skip(length < left_ ? static_cast<uint32_t>(length) + 1 : left_);
}
