#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

// Narrow literals leave the compiler in CP949, the Korean ANSI code page.
TEST(Charset, KoreanLiteralIsCp949) {
  const char text[] = "다운로드";
  const unsigned char expected[] = {0xB4, 0xD9, 0xBF, 0xEE, 0xB7, 0xCE, 0xB5, 0xE5};
  ASSERT_EQ(sizeof text, sizeof expected + 1);
  EXPECT_EQ(0, std::memcmp(text, expected, sizeof expected));
}

// The test environment runs Wine under a Korean locale, as a Korean Windows would.
TEST(Charset, AnsiCodePageIsKorean) { EXPECT_EQ(949u, GetACP()); }
