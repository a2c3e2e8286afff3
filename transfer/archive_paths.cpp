/*
 * Checks an archive entry name by splitting it at either separator and rejecting any
 * dot-and-space-only component that has two or more dots.
 */
#include "transfer/archive_paths.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsParentReference(const std::string& component) {
  int dots = 0;
  for (char c : component) {
    if (c != '.' && c != ' ') return false;
    if (c == '.') ++dots;
  }
  return dots >= 2;
}

}  // namespace

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // The <= lets a trailing separator give a final empty component: "a/" checks "a" and then "".
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (IsParentReference(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}
