/*
 * Writes a journal through a temporary file beside it and reads one back, refusing any file over 1
 * MiB.
 */
#include "engine/journal_file.h"

#include <windows.h>

namespace {
// A journal is a few lines per range; anything larger is not one of ours.
constexpr DWORD kMaxJournalBytes = 1024 * 1024;
}  // namespace

bool WriteJournalFile(const std::string& path, const ResumeJournal& journal) {
  std::string text = EncodeJournal(journal);
  std::string temporary = path + ".tmp";
  // Opened with no sharing while writing; CREATE_ALWAYS truncates a temporary file left by an
  // earlier failed write.
  HANDLE f = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size() &&
            FlushFileBuffers(f);
  CloseHandle(f);
  // The move happens only after the data is written in full and flushed. On any failure the
  // temporary file is deleted and the old journal stays in place.
  if (ok) ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temporary.c_str());
  return ok;
}

bool ReadJournalFile(const std::string& path, ResumeJournal* out) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string text;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart <= kMaxJournalBytes;
  if (ok) {
    text.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file skips ReadFile and reaches DecodeJournal as empty text, which it refuses.
    ok = text.empty() || (ReadFile(f, &text[0], static_cast<DWORD>(text.size()), &got, nullptr) && got == text.size());
  }
  CloseHandle(f);
  return ok && DecodeJournal(text, out);
}
