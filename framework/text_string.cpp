/*
 * Builds CString values from C strings or std::string, and formats them printf-style into the held
 * std::string.
 */
#include "framework/text_string.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

CString::CString(const char* text) : text_(text ? text : "") {}

CString::CString(std::string text) : text_(std::move(text)) {}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  // A first vsnprintf on a copy of the arguments measures the output, because a va_list can be
  // walked only once.
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    text_.clear();
    return;
  }
  std::string formatted(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&formatted[0], formatted.size(), format, args);
  va_end(args);
  formatted.resize(static_cast<size_t>(length));
  text_ = std::move(formatted);
}

CString& CString::operator+=(const CString& more) {
  text_ += more.text_;
  return *this;
}
