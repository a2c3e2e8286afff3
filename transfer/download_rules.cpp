#include "transfer/download_rules.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "transfer/ascii_case.h"

namespace {

// A byte position or count: decimal digits only (no sign, no blanks), -1 without any or
// with more than a 64-bit count can hold.
int64_t ParseNumber(const char* text, const char** end) {
  const char* stop = text;
  while (*stop >= '0' && *stop <= '9') ++stop;
  *end = stop;
  if (stop == text || stop - text > 18) return -1;
  return std::strtoll(text, nullptr, 10);
}

bool IsDeviceName(const std::string& name) {
  std::string stem = LowerAscii(name.substr(0, name.find('.')));
  // Windows ignores blanks before the extension: "nul .txt" is still the device.
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const char* device : kDevices)
    if (stem == device) return true;
  const bool numbered = stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0);
  return numbered && stem[3] >= '1' && stem[3] <= '9';
}

bool HasForbiddenCharacter(const std::string& name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:<>\"|?*", c)) return true;
  return false;
}

}  // namespace

std::vector<std::string> SplitMirrors(const std::string& urls) {
  std::vector<std::string> mirrors;
  size_t start = 0;
  while (start <= urls.size()) {
    size_t bar = urls.find('|', start);
    if (bar == std::string::npos) bar = urls.size();
    if (bar > start) mirrors.push_back(urls.substr(start, bar - start));
    start = bar + 1;
  }
  return mirrors;
}

std::string LocalFileNameOf(const std::string& url) {
  size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool IsSafeLocalFileName(const std::string& name) {
  if (name.empty() || HasForbiddenCharacter(name)) return false;
  // Windows drops trailing dots and blanks, so "..", "." and "a. " all end here too.
  const char last = name.back();
  if (last == '.' || last == ' ') return false;
  return !IsDeviceName(name);
}

ContentRange ParseContentRange(const char* value) {
  ContentRange range{-1, -1};
  if (!value || strncasecmp(value, "bytes", 5) != 0) return range;
  const char* p = value + 5;
  while (*p == ' ') ++p;
  const char* end = p;
  if (*p != '*') range.first = ParseNumber(p, &end);
  const char* slash = std::strchr(end, '/');
  if (slash && slash[1] != '*') range.total = ParseNumber(slash + 1, &end);
  return range;
}

std::string JournalPathFor(const std::string& filePath) { return filePath + ".qztj"; }
