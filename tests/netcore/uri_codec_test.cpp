/*
 * Checks utCUriCodec's percent-encoding: which bytes pass through unchanged, how the rest are
 * escaped, how the decoder treats bad or short escapes, and Encode's two-call form that first
 * measures the output and then fills a buffer.
 */
#include <gtest/gtest.h>

#include "netcore/uri_codec.h"

TEST(UriCodec, EncodeKeepsOnlyTheSafeBytes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Az09*+-.@_", "Az09*+-.@_"},
      {"a b/c=d%e&f~", "a%20b%2Fc%3Dd%25e%26f%7E"},
      {"\xC7\xD1\xB1\xDB", "%C7%D1%B1%DB"},
  };
  // Only letters, digits and *+-.@_ pass through. Everything else, including ~ and each high byte,
  // becomes %XX with uppercase hex.
  for (const Case& c : cases) EXPECT_EQ(c.out, utCUriCodec::Encoded(c.in)) << c.in;
}

TEST(UriCodec, DecodeLeavesTheLastTwoCharactersAlone) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%41bc", "Abc"},     {"x%4a%4A", "xJJ"},     {"abc%4", "abc%4"}, {"ab%", "ab%"},
      {"%41", "A"},         {"a+b", "a+b"},         {"%zz1", "%zz1"},   {"ok%00tail", "ok"},
      {"%2520", "%20"},     {"%", "%"},
  };
  // The decoder accepts either hex case and leaves '+' as it is. It keeps '%' literally when fewer
  // than two characters or no hex digits follow, decodes only once ("%2520" gives "%20"), and ends
  // the result at a decoded NUL.
  for (const Case& c : cases) EXPECT_EQ(c.out, utCUriCodec::Decoded(c.in)) << c.in;
}

TEST(UriCodec, MeasureThenConvertAndEmptyInput) {
  uint32_t n = 0;
  // With a null buffer Encode only stores the needed length, which is 5 for "a b". The buffer
  // below has one more byte for the terminator.
  ASSERT_EQ(UT_OK, utCUriCodec::Encode("a b", nullptr, &n));
  EXPECT_EQ(5u, n);
  char out[6];
  ASSERT_EQ(UT_OK, utCUriCodec::Encode("a b", out, &n));
  EXPECT_STREQ("a%20b", out);
  EXPECT_EQ(UT_E_EMPTY, utCUriCodec::Encode("", nullptr, &n));
  EXPECT_EQ(UT_E_EMPTY, utCUriCodec::Decode(nullptr, nullptr, &n));
}
