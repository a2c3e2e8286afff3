// Little-endian fields of the binary protocols. The writer lays a payload out field
// after field; the reader takes fields from a peer's payload and never reads past its
// end, so a short or malformed message is refused instead of read beyond.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void nwPutU16(uint8_t* p, uint16_t v);
void nwPutU32(uint8_t* p, uint32_t v);
uint16_t nwGetU16(const uint8_t* p);
uint32_t nwGetU32(const uint8_t* p);

class nwCWireWriter {
 public:
  void U8(uint8_t v);
  void U32(uint32_t v);
  void I64(int64_t v);
  void Zeros(uint32_t count);
  void Bytes(const void* data, uint32_t count);
  // A text[size] field: at most size - 1 bytes of text (null counts as empty), then
  // zeros to the field's end, so the receiver always finds the NUL inside the field.
  void Text(const char* text, uint32_t size);
  // A NUL-terminated text of its own length.
  void String(const char* text);

  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

class nwCWireReader {
 public:
  nwCWireReader(const void* data, uint32_t length)
      : at_(static_cast<const uint8_t*>(data)), left_(data ? length : 0) {}

  // Each read answers false when fewer bytes remain than the field needs; nothing
  // is read then.
  bool U8(uint8_t* out);
  bool U32(uint32_t* out);
  bool I64(int64_t* out);
  bool Skip(uint32_t count);
  // A text[size] field: the bytes up to its first NUL, at most size of them.
  bool Text(uint32_t size, std::string* out);
  // A NUL-terminated text; one the peer left open ends at the payload's end, and
  // none at all (the payload ended) reads as empty.
  void String(std::string* out);

  uint32_t Remaining() const { return left_; }

 private:
  const uint8_t* at_;
  uint32_t left_;
};
