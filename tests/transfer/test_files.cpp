/*
 * Implements the file helpers for the transfer tests. These locate the test program's folder and
 * the fixtures beside it, read files, and list or delete folder trees. ForEachEntry enumerates one
 * folder with FindFirstFileA and FindNextFileA, and both ListInto and RemoveTree recurse through
 * it. TempFolder makes a per-process, counter-numbered folder under the temp path and removes it
 * with everything in it on destruction.
 */
#include "tests/transfer/test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// folder must end in "\". The visitor gets each name other than "." and "..", with whether it is a
// folder; a missing folder visits nothing.
template <class Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") visit(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

void ListInto(const std::string& folder, const std::string& prefix, std::vector<std::string>* files) {
  ForEachEntry(folder, [&](const std::string& name, bool isFolder) {
    // The prefix grows with each level, so a file two levels down is listed as "a\b\c.txt".
    if (isFolder)
      ListInto(folder + name + "\\", prefix + name + "\\", files);
    else
      files->push_back(prefix + name);
  });
}

// Sub-folders are emptied and removed first, so the final RemoveDirectoryA sees an empty folder;
// read-only files are made normal so DeleteFileA can remove them.
void RemoveTree(const std::string& folder) {
  ForEachEntry(folder, [&](const std::string& name, bool isFolder) {
    const std::string path = folder + name;
    if (isFolder) {
      RemoveTree(path + "\\");
    } else {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  });
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

std::string TestProgramFolder() {
  char path[MAX_PATH] = {};
  // With a null module handle, GetModuleFileNameA gives the path of the running program.
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  // Keeps everything up to and including the last "\", e.g. "C:\t\tests.exe" gives "C:\t\".
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string FixturePath(const std::string& name) { return TestProgramFolder() + "fixtures\\" + name; }

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  // A missing fixture gives an empty vector without a test failure, unlike FileText.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // ADD_FAILURE records a non-fatal failure, so the calling test goes on and compares against "".
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Any readable attributes count, so both files and folders exist.
bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> files;
  ListInto(folder, "", &files);
  // FindFirstFileA gives no guaranteed order, so the list is sorted to compare stably.
  std::sort(files.begin(), files.end());
  return files;
}

TempFolder::TempFolder() {
  // Shared by every TempFolder in the process, so folders made in one run never collide.
  static int counter = 0;
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  path_ = std::string(temp) + "qzt_transfer_" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(++counter) + "\\";
  // Wine hands out the same process ids run after run: a folder of an earlier run whose
  // removal failed (a program started from it was still running) must not leak into this one.
  RemoveTree(path_);
  CreateDirectoryA(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() { RemoveTree(path_); }
