// The rules for the download folder: which folders the user may choose, how long a
// chosen path may be, and whether a drive has room for the download.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The path with one backslash at its end.
std::string WithTrailingBackslash(std::string path);

// "<drive>\Download\<title>\" for the drive of programFiles ("C:" from "C:\Program Files").
std::string DefaultDownloadFolder(const std::string& programFiles, const std::string& title);

// A folder path of pathLength bytes (backslash included) is too long when it, the
// longest local file name of the list (at least 32) and one more byte pass 250.
bool IsFolderPathTooLong(size_t pathLength, const std::vector<std::string>& urls);

// Folders that are never used for the download, compared byte-wise on paths that end in
// a backslash: the My Computer folder's path, "C:\", anything inside the Windows folder,
// and the engine's own folder. Empty reference paths match nothing.
struct RefusedFolders {
  std::string myComputer;
  std::string windows;  // without a trailing backslash
  std::string engine;
};
bool IsRefusedFolder(const std::string& folder, const RefusedFolders& refused);

// Enough room when nothing is required or strictly more is free than required.
bool HasRoomFor(int64_t required, uint64_t freeBytes);
