/*
 * Finds the test run's small drive from the QZT_SMALL_DRIVE environment variable, checks that the
 * letter is mapped, and empties it recursively. When the drive is missing, only why is set, so
 * Available answers false.
 */
#include "small_drive.h"

#include <windows.h>

#include <cstdlib>

namespace {

// folder must end with a backslash because names are appended to it. Attributes are reset before
// deleting a file, and each subfolder is emptied before RemoveDirectoryA, which removes only empty
// folders.
void EmptyFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = folder + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      EmptyFolder(path + "\\");
      RemoveDirectoryA(path.c_str());
    } else {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

SmallDrive FindSmallDrive() {
  SmallDrive drive;
  const char* letter = std::getenv("QZT_SMALL_DRIVE");
  if (letter == nullptr || *letter == '\0') {
    drive.why = "QZT_SMALL_DRIVE is not set (run through CTest)";
    return drive;
  }
  const std::string root = std::string(letter) + "\\";
  const UINT type = GetDriveTypeA(root.c_str());
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) {
    drive.why = "drive " + root + " is not mapped: mounting its tmpfs needs root";
    return drive;
  }
  EmptyFolder(root);
  drive.root = root;
  return drive;
}
