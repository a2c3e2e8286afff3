/*
 * Writes a file through a Win32 handle: Create truncates or creates it, Write sends data in pieces
 * of at most kWritePiece bytes, and Close acts once per handle.
 */
#include "transfer/output_file.h"

COutputFile::~COutputFile() { Close(); }

DWORD COutputFile::Create(const std::string& path) {
  Close();
  handle_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  // Returns the Win32 error code, or 0 on success.
  return handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

bool COutputFile::Write(const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(size < kWritePiece ? size : kWritePiece);
    DWORD written = 0;
    // A write of zero bytes stops the loop instead of repeating forever.
    if (!WriteFile(handle_, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool COutputFile::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  const bool closed = CloseHandle(handle_) != 0;
  handle_ = INVALID_HANDLE_VALUE;
  return closed;
}
