/*
 * Unpacks a 7z archive held in memory into a folder, using the 7-Zip C decoder. Extract checks its
 * input, builds the CRC table once, and opens the archive over a memory look-in stream.
 * ExtractEntries then checks every entry name before writing anything, decodes each file through
 * one cached block, and writes it with COutputFile. A file that is in use is skipped, and
 * EXTRACT_FILE_IN_USE is returned after the rest are written. Any other failure stops at once with
 * EXTRACT_FAILED, and files already written stay in place.
 */
#include "transfer/sevenzip_extract_action.h"

#include <windows.h>

#include <7z.h>
#include <7zCrc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "transfer/archive_paths.h"
#include "transfer/folders.h"
#include "transfer/output_file.h"
#include "transfer/sevenzip_look_stream.h"

namespace {

// A request for zero bytes gives null rather than calling malloc(0).
void* AllocateBlock(ISzAllocPtr, size_t size) { return size ? std::malloc(size) : nullptr; }
void FreeBlock(ISzAllocPtr, void* block) { std::free(block); }
const ISzAlloc kHeap = {AllocateBlock, FreeBlock};

void PrepareCrcTable() {
  // A function-local static initialiser runs once, so the table is built on the first call only.
  static const bool ready = (CrcGenerateTable(), true);
  (void)ready;
}

// The stored name in the ANSI code page. A character without an exact equivalent fails:
// a best-fit replacement could turn a harmless name into a separator or "..".
bool EntryName(const CSzArEx& db, size_t index, std::string* name) {
  // Called with a null buffer, the function only gives the length; zero means the entry has no
  // name.
  std::vector<UInt16> wide(SzArEx_GetFileNameUtf16(&db, index, nullptr));
  if (wide.empty()) return false;
  SzArEx_GetFileNameUtf16(&db, index, wide.data());
  // This relies on wchar_t being 16 bits wide, as it is on Windows.
  const wchar_t* text = reinterpret_cast<const wchar_t*>(wide.data());
  BOOL lossy = FALSE;
  // With a length of -1, the returned size includes the terminator.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return false;
  std::vector<char> narrow(static_cast<size_t>(size));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, narrow.data(), size, nullptr, nullptr);
  name->assign(narrow.data());
  return true;
}

// All names are checked before any file is written, so a single bad name leaves the folder
// untouched.
bool ReadSafeEntryNames(const CSzArEx& db, std::vector<std::string>* names) {
  for (UInt32 i = 0; i < db.NumFiles; ++i) {
    std::string name;
    if (!EntryName(db, i, &name) || !IsSafeEntryName(name)) return false;
    names->push_back(name);
  }
  return true;
}

// folder + name; a name with "/" has its first part made as a sub-folder of folder
// (one level only: deeper folders must exist already).
std::string OutputPath(const std::string& folder, const std::string& name) {
  const size_t slash = name.find('/');
  // "a/b.txt" becomes folder + "a\b.txt". Everything after the first slash is kept as it is.
  if (slash == std::string::npos) return folder + name;
  const std::string sub = name.substr(0, slash);
  CreateFolderIfMissing(folder);
  CreateFolderIfMissing(folder + sub);
  return folder + sub + "\\" + name.substr(slash + 1);
}

// The decoder's cache of the last unpacked block, reused by entries of the same block.
struct DecodedBlock {
  // 0xFFFFFFFF means no block has been decoded yet.
  UInt32 index = 0xFFFFFFFF;
  Byte* buffer = nullptr;
  size_t size = 0;
  ~DecodedBlock() { ISzAlloc_Free(&kHeap, buffer); }
};

int ExtractEntries(const CSzArEx& db, ILookInStreamPtr stream, const std::string& folder) {
  std::vector<std::string> names;
  if (!ReadSafeEntryNames(db, &names)) return EXTRACT_FAILED;
  DecodedBlock block;
  int result = EXTRACT_OK;
  for (UInt32 i = 0; i < db.NumFiles; ++i) {
    // Directory entries write nothing; folders come from OutputPath.
    if (SzArEx_IsDir(&db, i)) continue;
    size_t offset = 0, size = 0;
    // The same cache is passed every time, so entries in one block are decoded once. offset and
    // size locate the entry inside the block.
    if (SzArEx_Extract(&db, stream, i, &block.index, &block.buffer, &block.size, &offset, &size, &kHeap, &kHeap) !=
        SZ_OK)
      return EXTRACT_FAILED;
    COutputFile file;
    const DWORD error = file.Create(OutputPath(folder, names[i]));
    // A file in use is skipped and the remaining entries are still written.
    if (error == ERROR_SHARING_VIOLATION) {
      result = EXTRACT_FILE_IN_USE;
      continue;
    }
    if (error != 0 || !file.Write(block.buffer + offset, size) || !file.Close()) return EXTRACT_FAILED;
  }
  return result;
}

}  // namespace

int C7ZipExtractAction::Extract(const uint8_t* data, int64_t length, const char* folder) {
  // Null data, a length of zero or less, or a missing or empty folder is rejected before any
  // decoding.
  if (!data || length <= 0 || !folder || !*folder) return EXTRACT_NO_INPUT;
  PrepareCrcTable();
  CMemoryLookInStream stream(data, length);
  CSzArEx db;
  SzArEx_Init(&db);
  // The result stays EXTRACT_CANNOT_OPEN when the archive's headers do not open.
  int result = EXTRACT_CANNOT_OPEN;
  if (SzArEx_Open(&db, stream.Interface(), &kHeap, &kHeap) == SZ_OK)
    result = ExtractEntries(db, stream.Interface(), folder);
  // Because SzArEx_Init ran first, freeing is done whatever the result, including when Open
  // failed.
  SzArEx_Free(&db, &kHeap);
  return result;
}
