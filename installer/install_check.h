// The installer stand-in's check of the downloaded files: the check list beside it names
// every other file of the download with its size ("name<TAB>size" per line).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ListedFile {
  std::string name;
  int64_t size = 0;
};

struct FileCheckResult {
  int listed = 0;
  int ok = 0;
  std::vector<std::string> missing;    // absent, or a name that is not a plain file name
  std::vector<std::string> wrongSize;  // present with another size
  bool AllPresent() const { return listed > 0 && ok == listed; }
};

// Lines end with CR LF or LF; blank lines are skipped. A line without a tab, with an
// empty name or with a size that is not a non-negative decimal number makes the whole
// list invalid: false, with the 1-based line number in *badLine.
bool ParseCheckList(const std::string& text, std::vector<ListedFile>* files, int* badLine);

// A name that stays inside the installer's folder: not empty, no separator, drive or
// parent reference.
bool IsPlainFileName(const std::string& name);

// sizeOf answers the size of a file beside the installer, or -1 when there is none. Names
// that are not plain file names are never looked up: they count as missing.
FileCheckResult CheckFiles(const std::vector<ListedFile>& files,
                           const std::function<int64_t(const std::string&)>& sizeOf);

// What became of the check list itself.
struct SetupCheck {
  enum class List { Absent, Invalid, Read } list = List::Absent;
  int badLine = 0;  // with Invalid
  FileCheckResult result;
};

// Reads the list text (when the list was found) and checks the files it names.
SetupCheck CheckDownload(const std::string* listText, const std::function<int64_t(const std::string&)>& sizeOf);

// The line a test run records, tab-separated:
// "started", the installer's path, "list=ok|absent|bad:LINE", "listed=N", "ok=N",
// "missing=a,b", "wrong=c".
std::string FormatStartRecord(const std::string& exePath, const SetupCheck& check);
