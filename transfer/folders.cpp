/*
 * Makes folders level by level with the Windows file API, treating "/" and "\" alike when
 * splitting a path.
 */
#include "transfer/folders.h"

#include <windows.h>

#include <algorithm>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string NormaliseFolder(const std::string& folder) {
  std::string out = folder;
  std::replace(out.begin(), out.end(), '/', '\\');
  // For example, "C:/a" becomes "C:\a\", and an empty folder becomes "\".
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

bool EnsureFolderExists(const std::string& folder) { return !folder.empty() && CreateParentFolders(folder); }

bool CreateFolderIfMissing(const std::string& folder) {
  if (IsFolder(folder)) return true;
  CreateDirectoryA(folder.c_str(), nullptr);
  return IsFolder(folder);
}

bool CreateParentFolders(const std::string& path) {
  // Levels that cannot be made (a drive, a server name) may exist all the same: only
  // the innermost level decides.
  size_t last = std::string::npos;
  // Starting at 1 skips a leading separator; for "C:\a\b\" this tries "C:", "C:\a" and "C:\a\b",
  // and only "C:\a\b" decides the result.
  for (size_t i = 1; i < path.size(); ++i) {
    if (!IsSeparator(path[i])) continue;
    CreateFolderIfMissing(path.substr(0, i));
    last = i;
  }
  // A path with no separator creates nothing and counts as success.
  return last == std::string::npos || IsFolder(path.substr(0, last));
}
