/*
 * Pure string and number checks behind the download-folder choice: building the default folder,
 * adding a trailing backslash, limiting the path length against the list's file names, refusing
 * system folders, and comparing free space.
 */
#include "launcher/folder_rules.h"

#include <algorithm>

#include "transfer/download_rules.h"

namespace {

// The length check always reserves at least this many bytes for a file name, even for an empty
// list or short names.
constexpr size_t kMinNameAllowance = 32;
constexpr size_t kMaxFolderAndName = 250;

}  // namespace

std::string WithTrailingBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

std::string DefaultDownloadFolder(const std::string& programFiles, const std::string& title) {
  size_t colon = programFiles.find(':');
  // Without a colon the drive is empty, and the result starts with "\Download\".
  std::string drive = colon == std::string::npos ? std::string() : programFiles.substr(0, colon + 1);
  return drive + "\\Download\\" + title + "\\";
}

bool IsFolderPathTooLong(size_t pathLength, const std::vector<std::string>& urls) {
  size_t longest = kMinNameAllowance;
  for (const std::string& url : urls) longest = std::max(longest, LocalFileNameOf(url).size());
  // A 200-byte path with a 40-byte longest name gives 241 and passes; a 210-byte path gives 251
  // and is too long.
  return pathLength + longest + 1 > kMaxFolderAndName;
}

bool IsRefusedFolder(const std::string& folder, const RefusedFolders& refused) {
  if (!refused.myComputer.empty() && folder == refused.myComputer) return true;
  if (folder == "C:\\") return true;
  const std::string insideWindows = refused.windows + "\\";
  // This is a prefix test on "<windows>\", so the Windows folder itself, given with its trailing
  // backslash, matches as well.
  if (!refused.windows.empty() && folder.compare(0, insideWindows.size(), insideWindows) == 0) return true;
  return !refused.engine.empty() && folder == refused.engine;
}

bool HasRoomFor(int64_t required, uint64_t freeBytes) {
  // Equal free space is not enough: 100 required with 100 free fails. A negative requirement
  // counts as nothing required.
  return required <= 0 || static_cast<uint64_t>(required) < freeBytes;
}
