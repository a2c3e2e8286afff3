/*
 * Checks CString: Format with short results and with results of over 5000 characters, appending,
 * comparison with C strings and with CStrings, emptying, and that a null C string gives an empty
 * string.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/text_string.h"

namespace {

TEST(CString, FormatsAnyLength) {
  CString text;
  text.Format("%s - %s", "Brumar", "Quenthera");
  EXPECT_STREQ("Brumar - Quenthera", text);
  // 6 + 3 + 9 characters.
  EXPECT_EQ(18, text.GetLength());

  std::string longWord(5000, 'x');
  text.Format("[%s]%d", longWord.c_str(), 42);
  EXPECT_EQ("[" + longWord + "]42", text.Str());
}

TEST(CString, AppendsComparesAndEmpties) {
  CString text = "abc";
  text += "def";
  EXPECT_TRUE(text == "abcdef");
  EXPECT_TRUE(text != CString("abc"));
  text.Empty();
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
}

}  // namespace
