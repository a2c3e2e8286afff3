/*
 * Unpacks a zip archive held in memory through minizip. The minizip file callbacks are pointed at
 * a CZipMemorySource. The whole central directory is read first, and every entry the filter takes
 * is name-checked before any file is written. A second pass then walks the entries again in the
 * same order and writes the chosen ones under the target folder.
 */
#include "transfer/zip_extract_action.h"

#include <unzip.h>

#include <cstring>
#include <string>
#include <vector>

#include "transfer/archive_paths.h"
#include "transfer/folders.h"
#include "transfer/output_file.h"

namespace {

// The archive bytes as minizip's file: reads and seeks within them, nothing else.
class CZipMemorySource {
 public:
  // The caller has already rejected lengths of zero or less, so the cast cannot wrap.
  CZipMemorySource(const uint8_t* data, int64_t length) : data_(data), length_(static_cast<uint64_t>(length)) {
    functions_.zopen64_file = Open;
    functions_.zread_file = Read;
    functions_.zwrite_file = Write;
    functions_.ztell64_file = Tell;
    functions_.zseek64_file = Seek;
    functions_.zclose_file = Close;
    functions_.zerror_file = Error;
    // Each callback gets this pointer back as opaque, so the source must outlive the unzFile;
    // ExtractZipEntries keeps it on the stack until unzClose.
    functions_.opaque = this;
  }

  unzFile OpenArchive() { return unzOpen2_64("memory", &functions_); }

 private:
  static CZipMemorySource* Self(voidpf opaque) { return static_cast<CZipMemorySource*>(opaque); }

  // The file name and mode are ignored; the source itself serves as the stream handle.
  static voidpf ZCALLBACK Open(voidpf opaque, const void*, int) {
    Self(opaque)->position_ = 0;
    return opaque;
  }

  static uLong ZCALLBACK Read(voidpf opaque, voidpf, void* buffer, uLong size) {
    CZipMemorySource* self = Self(opaque);
    const uint64_t left = self->length_ - self->position_;
    // Example: with 100 bytes left, a request for 4096 reads 100, and at the end 0 is read.
    const uLong n = size < left ? size : static_cast<uLong>(left);
    std::memcpy(buffer, self->data_ + self->position_, n);
    self->position_ += n;
    return n;
  }

  // Nothing is ever written: the archive is only read.
  static uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) { return 0; }

  static ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf) { return Self(opaque)->position_; }

  static long ZCALLBACK Seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    CZipMemorySource* self = Self(opaque);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = self->position_;
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = self->length_;
    // Offsets are unsigned, so only forward moves from the base exist. Landing exactly on the end
    // is allowed; anything beyond it fails with -1.
    if (offset > self->length_ - base) return -1;
    self->position_ = base + offset;
    return 0;
  }

  static int ZCALLBACK Close(voidpf, voidpf) { return 0; }
  static int ZCALLBACK Error(voidpf, voidpf) { return 0; }

  zlib_filefunc64_def functions_ = {};
  const uint8_t* data_;
  uint64_t length_;
  uint64_t position_ = 0;
};

// An archive without entries is nothing but its 22-byte end record. minizip looks for
// that record only after the first byte, so such an archive does not open.
bool IsEmptyArchive(const uint8_t* data, int64_t length) {
  static const uint8_t kEndRecord[] = {'P', 'K', 5, 6};
  // The end record's 16-bit little-endian entry counts: the entries on this disk at offset 8, and
  // all entries at offset 10.
  const auto entries = [&](int at) { return data[at] | data[at + 1] << 8; };
  return length >= 22 && std::memcmp(data, kEndRecord, sizeof kEndRecord) == 0 && entries(8) == 0 && entries(10) == 0;
}

struct ZipEntry {
  std::string name;
  uint64_t size = 0;
};

bool CurrentEntry(unzFile zip, ZipEntry* entry) {
  unz_file_info64 info;
  // The first call learns the name length; the second fills a buffer one byte longer, so the name
  // ends in a NUL.
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::vector<char> buffer(info.size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(zip, &info, buffer.data(), static_cast<uLong>(buffer.size()), nullptr, 0, nullptr, 0) !=
      UNZ_OK)
    return false;
  entry->name.assign(buffer.data());
  entry->size = info.uncompressed_size;
  return true;
}

// Every entry in archive order; false when the directory cannot be read.
bool ReadEntries(unzFile zip, std::vector<ZipEntry>* entries) {
  int status = unzGoToFirstFile(zip);
  for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
    ZipEntry entry;
    if (!CurrentEntry(zip, &entry)) return false;
    entries->push_back(entry);
  }
  // A walk that stops on any other status means the directory could not be read.
  return status == UNZ_END_OF_LIST_OF_FILE;
}

bool CopyCurrentEntry(unzFile zip, COutputFile& file) {
  std::vector<uint8_t> buffer(65536);
  int n = 0;
  // The entry is copied in 64 KiB chunks; a negative count from minizip ends the loop as an error.
  while ((n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
    if (!file.Write(buffer.data(), static_cast<size_t>(n))) return false;
  // Zero means the entry ended normally.
  return n == 0;
}

// Writes the current entry to path, creating its folders; a name ending in a separator
// stands for a folder only.
bool ExtractCurrentEntry(unzFile zip, const std::string& path) {
  if (!CreateParentFolders(path)) return false;
  // path is never empty here, because folder is non-empty.
  const char last = path.back();
  if (last == '/' || last == '\\') return true;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  COutputFile file;
  const bool copied = file.Create(path) == 0 && CopyCurrentEntry(zip, file);
  // Closing the entry checks its CRC.
  const bool intact = unzCloseCurrentFile(zip) == UNZ_OK;
  // The file is closed even after a failed copy, and the entry is closed before this point either
  // way.
  return file.Close() && copied && intact;
}

int ExtractAll(unzFile zip, const std::string& folder, const ZipEntryFilter& accept,
               std::vector<std::string>* written) {
  unz_global_info64 global;
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return EXTRACT_FAILED;
  // An archive with no entries succeeds and writes nothing.
  if (global.number_entry < 1) return EXTRACT_OK;
  std::vector<ZipEntry> entries;
  if (!ReadEntries(zip, &entries)) return EXTRACT_FAILED;
  std::vector<bool> chosen(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    chosen[i] = !accept || accept(entries[i].name, entries[i].size);
    // The first pass only checks names, so one unsafe name among the chosen entries fails the
    // unpack before any file exists.
    if (chosen[i] && !IsSafeEntryName(entries[i].name)) return EXTRACT_FAILED;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    // Unchosen entries are still stepped over, so the current entry stays at index i.
    if ((i == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) != UNZ_OK) return EXTRACT_FAILED;
    if (!chosen[i]) continue;
    if (!ExtractCurrentEntry(zip, folder + entries[i].name)) return EXTRACT_FAILED;
    if (written) written->push_back(entries[i].name);
  }
  return EXTRACT_OK;
}

}  // namespace

int ExtractZipEntries(const uint8_t* data, int64_t length, const char* folder, const ZipEntryFilter& accept,
                      std::vector<std::string>* written) {
  if (!data || length <= 0 || !folder || !*folder) return EXTRACT_NO_INPUT;
  CZipMemorySource source(data, length);
  unzFile zip = source.OpenArchive();
  // When minizip cannot open the data, only an archive that is nothing but an empty end record
  // counts as success.
  if (!zip) return IsEmptyArchive(data, length) ? EXTRACT_OK : EXTRACT_FAILED;
  const int result = ExtractAll(zip, folder, accept, written);
  unzClose(zip);
  return result;
}

int CGZipExtractAction::Extract(const uint8_t* data, int64_t length, const char* folder) {
  // With no filter every entry is unpacked, and no list of written names is kept.
  return ExtractZipEntries(data, length, folder, nullptr, nullptr);
}
