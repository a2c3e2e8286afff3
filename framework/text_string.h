// CString stands for the framework's string class: a byte string in the ANSI code page
// (CP949 for this program) kept in a std::string, with printf-style formatting and the
// conversion to const char* that Win32 calls take.
#pragma once
#include <string>

class CString {
 public:
  CString() = default;
  CString(const char* text);  // null gives the empty string
  CString(std::string text);

  void Format(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  const char* GetString() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }
  const std::string& Str() const { return text_; }

  CString& operator+=(const CString& more);

  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, const char* b) { return a.text_ == (b ? b : ""); }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }

 private:
  std::string text_;
};
