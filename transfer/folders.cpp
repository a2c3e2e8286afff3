#include "transfer/folders.h"

#include <direct.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

std::string NormaliseFolder(const std::string& folder) {
  std::string out = folder;
  std::replace(out.begin(), out.end(), '/', '\\');
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

bool EnsureFolderExists(const std::string& folder) {
  if (folder.empty()) return false;
  if (_access(folder.c_str(), 0) == 0) return true;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (folder[i] != '\\') continue;
    std::string prefix = folder.substr(0, i + 1);
    if (_access(prefix.c_str(), 0) == 0) continue;
    if (_mkdir(prefix.c_str()) != 0 && errno != EEXIST) return false;
  }
  return true;
}
