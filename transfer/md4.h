// ctCMD4: the MD4 message digest (RFC 1320), 16 bytes. A context serves one digest:
// Update any number of times, then Final once.
#pragma once
#include <cstdint>

class ctCMD4 {
 public:
  static constexpr int kDigestSize = 16;

  ctCMD4();
  virtual ~ctCMD4() = default;

  void Update(const uint8_t* data, int32_t length);
  void Final(uint8_t digest[kDigestSize]);

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t bitCount_ = 0;
  uint8_t buffer_[64] = {};
};
