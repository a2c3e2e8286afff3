/*
 * Handles the launcher's download folder through the shell and the registry: the default folder,
 * the refused folders, free space, saving the choice, and the folder browser. The browser receives
 * a BrowseState through lParam. Its callback uses that state to open on the nearest existing
 * folder and to show the required and free size for each selection. NearestExistingFolder is
 * shared by the callback and FreeBytesAt, so a folder not yet made still resolves to a real place
 * on disk.
 */
#include "launcher/download_folder.h"

#include <shlobj.h>

#include <cstdio>

#include "launcher/progress_text.h"

namespace {

constexpr char kDownloadPathKey[] = "SOFTWARE\\Velmor Inc.\\DownloadPath";
// The callback writes the size text into the browse dialog's child with this id. Without such a
// child it writes nothing.
constexpr int kStatusTextId = 0x3742;

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = "";
  // An empty string stands for failure, and callers test for it.
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::string();
  return path;
}

std::string PathOfItem(PIDLIST_ABSOLUTE item) {
  char path[MAX_PATH] = "";
  if (!item || !SHGetPathFromIDListA(item, path)) return std::string();
  return path;
}

std::string MyComputerPath() {
  PIDLIST_ABSOLUTE item = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &item))) return std::string();
  std::string path = PathOfItem(item);
  CoTaskMemFree(item);
  return path.empty() ? path : WithTrailingBackslash(path);
}

std::string RequiredText(int64_t required) {
  char text[512];
  std::snprintf(text, sizeof text, "최소 %s의 용량이 필요합니다.\n", FormatSize(static_cast<double>(required)).c_str());
  return text;
}

struct BrowseState {
  std::string current;
  int64_t required;
};

// data is the BrowseState that BrowseForDownloadFolder passes in lParam. The callback returns 0
// for every message.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  const auto* state = reinterpret_cast<const BrowseState*>(data);
  if (message == BFFM_INITIALIZED) {
    // The dialog can only open on a folder that exists; the default one is made by the
    // first download.
    std::string opening = NearestExistingFolder(state->current);
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(opening.c_str()));
  } else if (message == BFFM_SELCHANGED) {
    HWND status = GetDlgItem(dialog, kStatusTextId);
    std::string path = PathOfItem(reinterpret_cast<PIDLIST_ABSOLUTE>(lParam));
    // A selection with no file-system path leaves the status text as it was.
    if (status && !path.empty()) {
      char text[512];
      std::snprintf(text, sizeof text, "최소 %s의 용량이 필요합니다.\n남은용량 : %s",
                    FormatSize(static_cast<double>(state->required)).c_str(),
                    FormatSize(static_cast<double>(FreeBytesAt(path))).c_str());
      SetWindowTextA(status, text);
    }
  }
  return 0;
}

}  // namespace

std::string GetDefaultDownloadFolder(const std::string& title) {
  // Program Files can be missing (the registry names a folder the disk lacks): then the
  // Windows folder's drive, never a path without a drive.
  std::string base = ShellFolder(CSIDL_PROGRAM_FILES);
  if (base.empty()) base = ShellFolder(CSIDL_WINDOWS);
  if (base.empty()) base = "C:";
  return DefaultDownloadFolder(base, title);
}

std::string EngineFilePath() {
  return ShellFolder(CSIDL_PROGRAM_FILES) + "\\Velmor\\QZTDownloader\\QZTDownloaderEngine.exe";
}

RefusedFolders SystemRefusedFolders(const std::string& engineFile) {
  RefusedFolders refused;
  refused.myComputer = MyComputerPath();
  refused.windows = ShellFolder(CSIDL_WINDOWS);
  size_t slash = engineFile.rfind('\\');
  // Keeps the engine folder with its trailing backslash, so "C:\A\B\x.exe" gives "C:\A\B\". A path
  // with no backslash leaves engine empty.
  if (slash != std::string::npos) refused.engine = engineFile.substr(0, slash + 1);
  return refused;
}

std::string NearestExistingFolder(const std::string& folder) {
  std::string path = folder;
  // Each round drops one level, so the loop ends within the path's length.
  for (size_t round = 0; round <= folder.size() && !path.empty(); ++round) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return "";
    path.resize(slash + 1);
  }
  return "";
}

uint64_t FreeBytesAt(const std::string& folder) {
  std::string existing = NearestExistingFolder(folder);
  ULARGE_INTEGER available, total, free;
  // Returns 0 both when no existing folder is found and when the query fails. The value is the
  // volume's total free bytes, not the bytes available to this user.
  if (existing.empty() || !GetDiskFreeSpaceExA(existing.c_str(), &available, &total, &free)) return 0;
  return free.QuadPart;
}

bool SaveDownloadFolder(const std::string& title, const std::string& folder) {
  HKEY key = nullptr;
  // The value is written under HKEY_LOCAL_MACHINE, named after title. Its size counts the
  // terminating null.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDownloadPathKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG set = RegSetValueExA(key, title.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
  return set == ERROR_SUCCESS;
}

bool BrowseForDownloadFolder(HWND owner, const std::string& current, int64_t required, std::string* chosen) {
  BrowseState state{current, required};
  std::string title = RequiredText(required);
  char displayName[MAX_PATH] = "";
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&state);
  PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
  if (!item) return false;
  std::string path = PathOfItem(item);
  CoTaskMemFree(item);
  if (path.empty()) return false;
  *chosen = WithTrailingBackslash(path);
  return true;
}
