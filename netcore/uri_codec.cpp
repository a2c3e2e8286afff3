/*
 * Percent-encodes and decodes URI text. Each conversion can run with a null output just to count
 * the characters, which Encoded and Decoded use to size their strings first.
 */
#include "netcore/uri_codec.h"

#include <cstring>

namespace {

const char kHex[] = "0123456789ABCDEF";

bool KeptAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("*+-.@_", c);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t utCUriCodec::Encode(const char* in, char* out, uint32_t* outLength) {
  // Empty input answers UT_E_EMPTY, which Convert turns into an empty string.
  if (!in || !*in) return UT_E_EMPTY;
  uint32_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in); *p; ++p) {
    if (KeptAsIs(*p)) {
      if (out) out[n] = static_cast<char>(*p);
      ++n;
      continue;
    }
    // Every other byte becomes three characters in upper-case hex, so a space becomes "%20".
    if (out) {
      out[n] = '%';
      out[n + 1] = kHex[*p >> 4];
      out[n + 2] = kHex[*p & 15];
    }
    n += 3;
  }
  if (out) out[n] = '\0';
  if (outLength) *outLength = n;
  return UT_OK;
}

uint32_t utCUriCodec::Decode(const char* in, char* out, uint32_t* outLength) {
  if (!in || !*in) return UT_E_EMPTY;
  size_t length = std::strlen(in);
  uint32_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = in[i];
    // Both digits must exist and be hex, so "a%4" and "%zz" keep the '%' as a literal; '+' is not
    // turned into a space.
    bool canDecode = i + 2 < length && c == '%' && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0;
    if (canDecode) {
      c = static_cast<char>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
      i += 2;
    }
    // A decoded "%00" ends the output there.
    if (c == '\0') break;
    if (out) out[n] = c;
    ++n;
  }
  if (out) out[n] = '\0';
  if (outLength) *outLength = n;
  return UT_OK;
}

namespace {

using Conversion = uint32_t (*)(const char* in, char* out, uint32_t* outLength);

// Measures, then converts into a string of that length.
std::string Convert(Conversion convert, const std::string& in) {
  uint32_t n = 0;
  if (convert(in.c_str(), nullptr, &n) != UT_OK) return std::string();
  // One extra character holds the terminator the conversion writes, and resize then drops it.
  std::string out(n + 1, '\0');
  convert(in.c_str(), &out[0], &n);
  out.resize(n);
  return out;
}

}  // namespace

std::string utCUriCodec::Encoded(const std::string& in) { return Convert(Encode, in); }

std::string utCUriCodec::Decoded(const std::string& in) { return Convert(Decode, in); }
