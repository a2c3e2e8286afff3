#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcore/text_utils.h"

namespace {

// Calls ReadLine until it fails, capped at 100 calls so a position that never advances cannot loop
// forever. Whatever the last, failing call left in line is returned as rest.
std::vector<std::string> ReadAllLines(const char* text, std::string* rest) {
  std::vector<std::string> lines;
  int position = 0;
  vmCString line;
  for (int i = 0; i < 100 && ReadLine(text, &position, line); ++i) lines.push_back(line.c_str());
  *rest = line.c_str();
  return lines;
}

TEST(ReadLine, CarriageReturnsAreDroppedAndTheUnterminatedRestIsNoLine) {
  std::string rest;
  // For "A\r\nB" the second call returns false yet leaves "B" in line, so the unterminated tail is
  // readable but is not counted as a line.
  EXPECT_EQ((std::vector<std::string>{"A"}), ReadAllLines("A\r\nB", &rest));
  EXPECT_EQ("B", rest);
  EXPECT_EQ((std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Length: 5", ""}),
            ReadAllLines("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", &rest));
  EXPECT_EQ("", rest);
  // The leading newline gives one empty line. All three carriage returns inside "a\r\r\rb" are
  // dropped, not only one before the newline, which yields "ab".
  EXPECT_EQ((std::vector<std::string>{"", "ab"}), ReadAllLines("\na\r\r\rb\n", &rest));
}

TEST(ReadLine, EmptyTextOrBadPositionLeavesTheLineAlone) {
  vmCString line;
  line.Assign("kept", VM_STR_CSTRING, 0);
  int position = 0;
  EXPECT_FALSE(ReadLine("", &position, line));
  EXPECT_FALSE(ReadLine(nullptr, &position, line));
  position = -1;
  // A negative position is rejected before anything is read: line keeps "kept" and position stays
  // -1.
  EXPECT_FALSE(ReadLine("a\n", &position, line));
  EXPECT_STREQ("kept", line.c_str());
  EXPECT_EQ(-1, position);
}

TEST(ReadLine, PositionPastTheEndReadsNothing) {
  vmCString line;
  int position = 10;
  // Unlike a negative position, a position past the end clears line to "" while still returning
  // false and leaving position at 10.
  EXPECT_FALSE(ReadLine("ab\n", &position, line));
  EXPECT_STREQ("", line.c_str());
  EXPECT_EQ(10, position);
}

TEST(SplitAt, HeaderLineSplitsAtTheFirstSpace) {
  vmCString text, left, right;
  text.Assign("Content-Length: 1234 5", VM_STR_CSTRING, 0);
  // Only the first space splits, so later spaces stay in the right side.
  ASSERT_TRUE(SplitAt(text, ' ', left, right));
  EXPECT_STREQ("Content-Length:", left.c_str());
  EXPECT_STREQ("1234 5", right.c_str());
}

TEST(SplitAt, SeparatorAtEitherEndGivesEmptySides) {
  vmCString text, left, right;
  text.Assign(":value", VM_STR_CSTRING, 0);
  ASSERT_TRUE(SplitAt(text, ':', left, right));
  EXPECT_STREQ("", left.c_str());
  EXPECT_STREQ("value", right.c_str());
  text.Assign("name:", VM_STR_CSTRING, 0);
  ASSERT_TRUE(SplitAt(text, ':', left, right));
  EXPECT_STREQ("name", left.c_str());
  EXPECT_STREQ("", right.c_str());
}

TEST(SplitAt, FailsWithoutSeparatorOrText) {
  vmCString text, left, right;
  left.Assign("l", VM_STR_CSTRING, 0);
  // Empty text fails like a missing separator, and neither failure touches the output strings.
  EXPECT_FALSE(SplitAt(text, ':', left, right));
  text.Assign("no separator", VM_STR_CSTRING, 0);
  EXPECT_FALSE(SplitAt(text, ':', left, right));
  EXPECT_STREQ("l", left.c_str());
}

std::vector<std::string> Tokens(const char* text, char delimiter) {
  vmCTokenList list;
  Tokenize(text, delimiter, list);
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
  return out;
}

TEST(Tokenize, DelimitersNeverMakeEmptyTokens) {
  // Leading, doubled and trailing delimiters are all skipped, so ";gzip;;deflate;" yields just two
  // tokens.
  EXPECT_EQ((std::vector<std::string>{"gzip", "deflate"}), Tokens(";gzip;;deflate;", ';'));
  EXPECT_EQ((std::vector<std::string>{"one"}), Tokens("one", ';'));
  EXPECT_EQ(std::vector<std::string>{}, Tokens(";;;", ';'));
  EXPECT_EQ(std::vector<std::string>{}, Tokens("", ';'));
  EXPECT_EQ(std::vector<std::string>{}, Tokens(nullptr, ';'));
}

TEST(Tokenize, RefillingTheListReplacesTheOldTokens) {
  vmCTokenList list;
  Tokenize("a b c", ' ', list);
  Tokenize("d", ' ', list);
  ASSERT_EQ(1, list.Count());
  EXPECT_STREQ("d", list.At(0));
  EXPECT_EQ(nullptr, list.At(1));
}

// Each case pairs an input with its expected ParseDecimal32 and ParseDecimal64 results.
struct DecimalCase {
  const char* text;
  uint32_t value32;
  uint64_t value64;
};

TEST(ParseDecimal, LeadingDigitsOnly) {
  // Parsing stops at the first non-digit and accepts no sign or space. The 32-bit parser keeps
  // only the low 32 bits: 8589934597 is 2 × 2^32 + 5, so it reads 5; 2^32 reads 0; and 2^64 − 1
  // reads 4294967295.
  const DecimalCase cases[] = {
      {"12abc", 12, 12},
      {" 12", 0, 0},
      {"-12", 0, 0},
      {"+12", 0, 0},
      {"", 0, 0},
      {nullptr, 0, 0},
      {"007", 7, 7},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", 0, 4294967296ull},
      {"8589934597", 5, 8589934597ull},
      {"18446744073709551615", 4294967295u, 18446744073709551615ull},
  };
  for (const DecimalCase& c : cases) {
    // gtest cannot stream a null char pointer as text, so the null case gets a printable label.
    const std::string label = c.text ? c.text : "(null)";
    EXPECT_EQ(c.value32, ParseDecimal32(c.text)) << label;
    EXPECT_EQ(c.value64, ParseDecimal64(c.text)) << label;
  }
}

}  // namespace
