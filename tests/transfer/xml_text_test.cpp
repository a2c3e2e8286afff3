/*
 * Tests EscapeXmlName, which escapes "&", "<", ">", '"' and "'" in stored names but leaves numeric
 * references and other bytes alone. It also tests DecodeXmlText, which resolves the five named
 * references, drops numeric ones, leaves any other "&" as it is, and always stops within the
 * buffer it is given, ending with a terminator.
 */
#include <gtest/gtest.h>

#include <string>

#include "transfer/xml_text.h"

namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(XmlText, EscapingOfStoredNames) {
  const TextCase cases[] = {
      {"plain", "plain"},
      {"a&b", "a&amp;b"},
      {"a&#38;b", "a&#38;b"},
      {"<>\"'", "&lt;&gt;&quot;&apos;"},
      {"\xB4\xD9\xBF\xEE", "\xB4\xD9\xBF\xEE"},
      {"&", "&amp;"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.expected, EscapeXmlName(c.input)) << c.input;
}

// The buffer is filled with 'X', so the check at out[n] proves the decoder wrote its own
// terminator right after n bytes.
std::string Decode(const char* text, size_t size = 256) {
  std::string out(size, 'X');
  const size_t n = DecodeXmlText(text, &out[0], out.size());
  EXPECT_EQ('\0', out[n]) << text;
  return out.substr(0, n);
}

TEST(XmlText, DecodingOnQuery) {
  const TextCase cases[] = {
      {"a&amp;b", "a&b"},
      {"&quot;&apos;&lt;&gt;", "\"'<>"},
      {"&amp;amp;", "&amp;"},
      {"x&#65;y", "xy"},
      {"x&#x4A;y&#X4b;z", "xyz"},
      {"x&#65", "x"},
      {"x&#12345!y", "xy"},
      // A '&' that starts no reference stands for itself, and reading goes on.
      {"a & b", "a & b"},
      {"a&b", "a&b"},
      {"&", "&"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&amp", "&amp"},
      {"http://h/p?a=1&amp;b=2", "http://h/p?a=1&b=2"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.expected, Decode(c.input)) << c.input;
}

TEST(XmlText, DecodingIsCutToTheBuffer) {
  EXPECT_EQ("abc", Decode("abcdef", 4));
  // With room for 3 bytes: "a", "b", then "&amp;" decoded to "&" fill it.
  EXPECT_EQ("ab&", Decode("ab&amp;&amp;cd", 4));
  EXPECT_EQ("", Decode("abc", 1));
  char untouched = 'X';
  // A zero size writes nothing, and a null buffer also gives 0.
  EXPECT_EQ(0u, DecodeXmlText("abc", &untouched, 0));
  EXPECT_EQ('X', untouched);
  EXPECT_EQ(0u, DecodeXmlText("abc", nullptr, 10));
}

}  // namespace
