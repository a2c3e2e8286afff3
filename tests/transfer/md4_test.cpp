#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "transfer/md4.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string Md4Hex(const std::string& text, size_t piece) {
  ctCMD4 md4;
  for (size_t at = 0; at < text.size(); at += piece) {
    const size_t n = std::min(piece, text.size() - at);
    md4.Update(reinterpret_cast<const uint8_t*>(text.data() + at), static_cast<int32_t>(n));
  }
  uint8_t digest[ctCMD4::kDigestSize];
  md4.Final(digest);
  return Hex(digest, sizeof digest);
}

struct Vector {
  const char* message;
  const char* digest;
};

// The test suite of RFC 1320, appendix A.5.
const Vector kRfc1320[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

TEST(Md4, Rfc1320TestSuite) {
  for (const Vector& v : kRfc1320) EXPECT_EQ(v.digest, Md4Hex(v.message, 1000)) << '"' << v.message << '"';
}

// Pieces that straddle the 64-byte blocks give the same digest as one update.
TEST(Md4, PiecesDoNotChangeTheDigest) {
  for (const Vector& v : kRfc1320)
    for (size_t piece : {1, 7, 63, 64, 65})
      EXPECT_EQ(v.digest, Md4Hex(v.message, piece)) << '"' << v.message << "\" in pieces of " << piece;
}

// Around the 56-byte mark the bit count no longer fits the last block (digests from an
// independent MD4 implementation).
TEST(Md4, PaddingBoundaries) {
  EXPECT_EQ("052c1f0c44784453fb6c6c840cce13c8", Md4Hex(std::string(55, 'q'), 55));
  EXPECT_EQ("724a3377d6b13ad69cb909fc7b611ffc", Md4Hex(std::string(56, 'q'), 56));
  EXPECT_EQ("200ae97c0519314adaaa37e96dcac49b", Md4Hex(std::string(64, 'q'), 64));
}

}  // namespace
