/*
 * Computes an MD4 digest. Update gathers input into 64-byte blocks and runs Transform on each full
 * one. Final pads the message, appends its bit length and writes out the four state words
 * little-endian.
 */
#include "transfer/md4.h"

#include <cstring>

namespace {

uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

// Round constants of rounds 2 and 3 (RFC 1320, section 3.4).
constexpr uint32_t kRound2 = 0x5A827999;
constexpr uint32_t kRound3 = 0x6ED9EBA1;

uint32_t LoadLittleEndian(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLittleEndian(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

ctCMD4::ctCMD4() : state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476} {}

void ctCMD4::Update(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return;
  // The bytes already buffered follow from the total length: after 70 bytes, 6 wait in buffer_.
  size_t used = static_cast<size_t>((bitCount_ / 8) % 64);
  bitCount_ += static_cast<uint64_t>(length) * 8;
  size_t remaining = static_cast<size_t>(length);
  if (used) {
    // With 60 buffered and 10 new, 4 complete the block, which is transformed; the other 6 skip
    // the loop and are buffered.
    const size_t take = remaining < 64 - used ? remaining : 64 - used;
    std::memcpy(buffer_ + used, data, take);
    data += take;
    remaining -= take;
    used += take;
    if (used < 64) return;
    Transform(buffer_);
  }
  for (; remaining >= 64; data += 64, remaining -= 64) Transform(data);
  std::memcpy(buffer_, data, remaining);
}

void ctCMD4::Final(uint8_t digest[kDigestSize]) {
  uint8_t length[8];
  // The length is taken before padding, as each Update below adds to bitCount_.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bitCount_ >> (8 * i));
  // Pad with a 1 bit and zeros up to 56 bytes modulo 64, then the 64-bit bit count.
  static const uint8_t kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>((bitCount_ / 8) % 64);
  // With 10 bytes buffered, 46 padding bytes are added; at 56 or more the padding wraps into
  // another block, so 60 buffered take 60 and reach 56 of the next.
  Update(kPadding, static_cast<int32_t>(used < 56 ? 56 - used : 120 - used));
  Update(length, 8);
  for (int i = 0; i < 4; ++i) StoreLittleEndian(state_[i], digest + 4 * i);
}

void ctCMD4::Transform(const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

  static const int kShift1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = RotateLeft(a + F(b, c, d) + x[i], kShift1[i % 4]);
    // The registers rotate so each step's result becomes b, and after four steps every register
    // has been replaced once.
    a = d, d = c, c = b, b = t;
  }
  static const int kShift2[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; ++i) {
    const int k = (i % 4) * 4 + i / 4;  // 0, 4, 8, 12, 1, 5, ...
    const uint32_t t = RotateLeft(a + G(b, c, d) + x[k] + kRound2, kShift2[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  static const int kShift3[4] = {3, 9, 11, 15};
  static const int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = RotateLeft(a + H(b, c, d) + x[kOrder3[i]] + kRound3, kShift3[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  // The block's result is added to the running state, not stored over it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}
