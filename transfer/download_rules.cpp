#include "transfer/download_rules.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

int64_t ParseNumber(const char* text, const char** end) {
  char* stop = nullptr;
  long long v = std::strtoll(text, &stop, 10);
  *end = stop;
  return stop == text ? -1 : v;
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

bool IsSafeLocalFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) return false;
  return true;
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

