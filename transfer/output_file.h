// A file an archive entry is written to: created anew (replacing an existing file) and
// shared for reading only, written in pieces of at most 16 MiB.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

class COutputFile {
 public:
  static constexpr size_t kWritePiece = 16777216;

  COutputFile() = default;
  ~COutputFile();
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // 0 on success, else the Win32 error (ERROR_SHARING_VIOLATION when the file is in use).
  DWORD Create(const std::string& path);
  // True when every byte was written.
  bool Write(const uint8_t* data, size_t size);
  // True when the handle closed cleanly.
  bool Close();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};
