/*
 * Reads the FileVersion string from a file's version resource, choosing the string block from the
 * resource's translation table.
 */
#include "transfer/file_version.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The sub-block of the version string for the resource's translation.
std::string VersionStringBlock(const std::vector<char>& info) {
  void* value = nullptr;
  UINT length = 0;
  char block[64];
  // Each translation is two WORDs, four bytes, so length 4 means exactly one; language 0x0409 with
  // code page 0x04B0 gives the block "040904B0".
  if (VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) && length == 4) {
    const WORD* translation = static_cast<const WORD*>(value);
    WORD language = translation[0];
    WORD codePage = translation[1];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%02X%02X%02X%02X\\FileVersion", HIBYTE(language),
                  LOBYTE(language), HIBYTE(codePage), LOBYTE(codePage));
  } else {
    // Otherwise the user's language with code page 04B0 is assumed.
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04X04B0\\FileVersion", GetUserDefaultLangID());
  }
  return block;
}

}  // namespace

std::string ReadFileVersion(const std::string& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return std::string();
  // One zero byte beyond what the system fills keeps the buffer terminated.
  std::vector<char> info(size + 1, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return std::string();
  void* value = nullptr;
  UINT length = 0;
  std::string block = VersionStringBlock(info);
  if (!VerQueryValueA(info.data(), block.c_str(), &value, &length) || !value || length == 0) return std::string();
  const char* text = static_cast<const char*>(value);
  // strnlen keeps the copy within length even if no terminator comes first.
  return std::string(text, strnlen(text, length));
}
