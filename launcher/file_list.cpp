/*
 * Turns the downloaded file-list bytes into a FileList. ParseFileList cuts the bytes into lines at
 * LF or CR LF and hands each one to a Parser, which trims it and keeps it as a URL. Finish then
 * checks the whole list. The Parser's only state is list_: once its error is set, every later line
 * is ignored, so the first error wins.
 */
#include "launcher/file_list.h"

#include <cctype>
#include <cstring>
#include <set>

#include "transfer/download_rules.h"
#include "transfer/ascii_case.h"

namespace {

std::string TrimmedLine(const unsigned char* line, int64_t length) {
  // Up to the first NUL, as a C string would be read.
  const void* nul = std::memchr(line, 0, static_cast<size_t>(length));
  // The length stops at the first NUL, so the bytes "ab\0cd" with length 5 give n = 2 and the line
  // "ab".
  size_t n = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - line) : static_cast<size_t>(length);
  size_t first = 0;
  while (first < n && std::isspace(line[first])) ++first;
  while (n > first && std::isspace(line[n - 1])) --n;
  return std::string(reinterpret_cast<const char*>(line) + first, n - first);
}

class Parser {
 public:
  void Line(const unsigned char* line, int64_t length) {
    // Only a line of zero bytes is skipped, as between "\n\n". A line of blanks has a positive
    // length and is kept as an empty string after trimming.
    if (list_.error != FileListError::None || length <= 0) return;
    // The length is measured before trimming and without the line end, so a line of exactly 1024
    // bytes already fails.
    if (length >= kMaxFileListLine) {
      list_.error = FileListError::LineTooLong;
      return;
    }
    list_.urls.push_back(TrimmedLine(line, length));
  }

  FileList Finish() {
    if (list_.error == FileListError::None && list_.urls.empty()) list_.error = FileListError::Empty;
    // The name check runs only on a list that is not empty and has no earlier error.
    if (list_.error == FileListError::None && !NamesAreSafe()) list_.error = FileListError::BadName;
    return list_;
  }

 private:
  bool NamesAreSafe() const {
    std::set<std::string> seen;
    for (const std::string& url : list_.urls) {
      std::string name = LocalFileNameOf(url);
      // Names are compared after LowerAscii, so "Setup.EXE" and "setup.exe" count as a repeat and
      // fail the list.
      if (!IsSafeLocalFileName(name) || !seen.insert(LowerAscii(name)).second) return false;
    }
    return true;
  }

  FileList list_;
};

}  // namespace

FileList ParseFileList(const unsigned char* bytes, int64_t size) {
  Parser parser;
  int64_t start = 0;
  int64_t pos = 0;
  // A null buffer yields no lines, so Finish reports Empty.
  while (bytes && pos < size) {
    int64_t terminator = 0;
    if (bytes[pos] == '\n') terminator = 1;
    // A CR that is not followed by LF is no terminator and stays inside the line.
    if (bytes[pos] == '\r' && pos + 1 < size && bytes[pos + 1] == '\n') terminator = 2;
    if (terminator == 0) {
      ++pos;
      continue;
    }
    // The terminator is found at its first byte, so neither the CR nor the LF is part of the line
    // passed on.
    parser.Line(bytes + start, pos - start);
    pos += terminator;
    start = pos;
  }
  // A tail of 1 or 2 bytes after the last line end is dropped: "a\nxy" yields only "a".
  if (bytes && size - start > 2) parser.Line(bytes + start, size - start);
  return parser.Finish();
}
