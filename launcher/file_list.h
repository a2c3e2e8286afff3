// The file list the CDN serves: plain text, one file URL per line (CR LF or LF ends a
// line; a lone CR is part of the line). Each URL becomes one file of the download job,
// named on disk after its last "/" segment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxFileListLine = 1024;

enum class FileListError {
  None,
  LineTooLong,  // a line of kMaxFileListLine bytes or more
  BadName,      // a local file name that is unsafe or repeats another (any letter case)
  Empty,        // no line at all
};

struct FileList {
  std::vector<std::string> urls;
  FileListError error = FileListError::None;
};

// Empty lines are skipped; bytes after the last line end form a line only when there
// are more than 2 of them. A line is read up to its first NUL and trimmed of white space
// at both ends. The first error ends the parse (urls then holds what came before it).
FileList ParseFileList(const unsigned char* bytes, int64_t size);
