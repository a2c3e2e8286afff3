// The download folder on this machine: its default, the folders the user may not
// choose, the free space under it, the folder dialog and the registry record.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "launcher/folder_rules.h"

// "<drive of Program Files>\Download\<title>\".
std::string GetDefaultDownloadFolder(const std::string& title);
// "<Program Files>\Velmor\QZTDownloader\QZTDownloaderEngine.exe".
std::string EngineFilePath();
// My Computer, the Windows folder and the folder of engineFile.
RefusedFolders SystemRefusedFolders(const std::string& engineFile);

// The folder itself if it exists, else its nearest existing parent; "" when none exists.
std::string NearestExistingFolder(const std::string& folder);

// Free bytes for the folder, asked of the folder itself or, while it does not exist,
// of its nearest existing parent (a network folder has no drive letter to ask); 0 when
// nothing can be asked.
uint64_t FreeBytesAt(const std::string& folder);

// HKLM "SOFTWARE\Velmor Inc.\DownloadPath", value named title: the folder (REG_SZ).
bool SaveDownloadFolder(const std::string& title, const std::string& folder);

// The shell's folder dialog over owner, starting at current, whose status text names
// the space required; the chosen path with a trailing backslash, or false when the user
// cancelled.
bool BrowseForDownloadFolder(HWND owner, const std::string& current, int64_t required, std::string* chosen);
