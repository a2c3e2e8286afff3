#include "transfer/archive_paths.h"

#include <windows.h>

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

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (IsParentReference(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

bool CreateFolderIfMissing(const std::string& folder) {
  if (IsFolder(folder)) return true;
  CreateDirectoryA(folder.c_str(), nullptr);
  return IsFolder(folder);
}

bool CreateParentFolders(const std::string& path) {
  // Levels that cannot be made (a drive, a server name) may exist all the same: only
  // the innermost level decides.
  size_t last = std::string::npos;
  for (size_t i = 1; i < path.size(); ++i) {
    if (!IsSeparator(path[i])) continue;
    CreateFolderIfMissing(path.substr(0, i));
    last = i;
  }
  return last == std::string::npos || IsFolder(path.substr(0, last));
}
