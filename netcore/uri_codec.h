// utCUriCodec: the percent-encoding of request targets and header values, and the
// decoding of response header values. With a null out only the result's length is
// given, so callers measure first and convert into a buffer of length + 1.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t UT_OK = 0x40600000;
constexpr uint32_t UT_E_EMPTY = 0x80600000;

class utCUriCodec {
 public:
  // Letters, digits and * + - . @ _ stay; every other byte becomes %XX (upper case).
  static uint32_t Encode(const char* in, char* out, uint32_t* outLength);
  // %XX (either case) becomes the byte, except within the last two characters; a
  // decoded NUL ends the result; '+' stays '+'.
  static uint32_t Decode(const char* in, char* out, uint32_t* outLength);

  // The same, into a string (empty for an empty input).
  static std::string Encoded(const std::string& in);
  static std::string Decoded(const std::string& in);
};
