/*
 * Unpacks a downloaded skin archive into a per-key temporary folder and loads its pictures as
 * bitmaps. Folder names are built from the temp path and a key, and Bounded turns a too-long name
 * into an empty string, which PrepareSkinFolder, UnpackSkin and FallbackSkinFolder all treat as
 * failure. Only names in kSkinPictureNames, each within kMaxSkinPictureBytes, are extracted, and
 * LoadPictureFile reads one back through an OLE stream.
 */
#include "launcher/skin_package.h"

#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "transfer/zip_extract_action.h"

// The pictures a skin may contain; the archive filter and the read-only reset both use this list.
const char* const kSkinPictureNames[kSkinPictureCount] = {
    "bk_main.jpg",
    "btn_start.jpg",  "btn_start_mo.jpg",  "btn_start_se.jpg",  "btn_start_di.jpg",
    "btn_stop.jpg",   "btn_stop_mo.jpg",   "btn_stop_se.jpg",   "btn_stop_di.jpg",
    "btn_run.jpg",    "btn_run_mo.jpg",    "btn_run_se.jpg",    "btn_run_di.jpg",
    "btn_close.jpg",  "btn_close_mo.jpg",  "btn_close_se.jpg",  "btn_close_di.jpg",
    "btn_folder.jpg", "btn_folder_mo.jpg", "btn_folder_se.jpg", "btn_folder_di.jpg",
    "progressbar.jpg",
};

namespace {

bool IsSkinPictureName(const std::string& name) {
  return std::any_of(std::begin(kSkinPictureNames), std::end(kSkinPictureNames),
                     [&](const char* known) { return name == known; });
}

std::string Bounded(std::string folder) {
  // The longest picture name must still fit behind the folder in a MAX_PATH path.
  return folder.size() < kMaxSkinFolderChars ? folder : std::string();
}

// The whole file in a movable global block, or null.
HGLOBAL ReadIntoGlobal(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  HGLOBAL block = nullptr;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // An empty or oversized file, or one whose size cannot be read, gets no block, and the read
    // below is skipped.
    if (size > 0 && static_cast<uint64_t>(size) <= kMaxSkinPictureBytes)
      block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    void* bytes = block ? GlobalLock(block) : nullptr;
    bool read = bytes && std::fread(bytes, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    if (bytes) GlobalUnlock(block);
    // GlobalFree returns null on success, so a short read leaves block null.
    if (block && !read) block = GlobalFree(block);
  }
  std::fclose(file);
  return block;
}

}  // namespace

std::string SkinFolder(const std::string& tempFolder, const std::string& key) {
  // An empty key uses a fixed folder name instead.
  return Bounded(tempFolder + (key.empty() ? std::string("velmor") : key) + "\\");
}

std::string FallbackSkinFolder(const std::string& folder, int digit) {
  if (folder.empty()) return std::string();
  return Bounded(folder + static_cast<char>('0' + digit) + "\\");
}

std::string SkinTempFolder() {
  char temp[1024] = "";
  DWORD n = GetTempPathA(sizeof temp, temp);
  // A zero result is failure and a result not below the buffer size means the path did not fit;
  // either, or a path that does not exist, falls back to a fixed folder.
  if (n == 0 || n >= sizeof temp || GetFileAttributesA(temp) == INVALID_FILE_ATTRIBUTES) return "c:\\temp\\";
  return temp;
}

bool PrepareSkinFolder(const std::string& folder) {
  if (folder.empty()) return false;
  // A folder that does not exist yet needs no preparing.
  if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  std::vector<std::string> names(std::begin(kSkinPictureNames), std::end(kSkinPictureNames));
  names.push_back("Thumbs.db");
  for (const std::string& name : names) {
    std::string path = folder + name;
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Read-only leftovers of the known names and Thumbs.db are made normal so the new unpack can
    // replace them.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  return true;
}

bool UnpackSkin(const unsigned char* bytes, int64_t size, const std::string& folder,
                std::vector<std::string>* written) {
  if (folder.empty()) return false;
  // Entries outside the list, or larger than the cap once unpacked, fail this test and are not
  // extracted.
  auto known = [](const std::string& name, uint64_t unpacked) {
    return IsSkinPictureName(name) && unpacked <= kMaxSkinPictureBytes;
  };
  return ExtractZipEntries(bytes, size, folder.c_str(), known, written) == EXTRACT_OK;
}

HBITMAP LoadPictureFile(const std::string& path) {
  HGLOBAL block = ReadIntoGlobal(path);
  if (!block) return nullptr;
  IStream* stream = nullptr;
  // The stream does not own the block (FALSE), so the block is freed here on every path.
  if (FAILED(CreateStreamOnHGlobal(block, FALSE, &stream))) {
    GlobalFree(block);
    return nullptr;
  }
  IPicture* picture = nullptr;
  HRESULT loaded = OleLoadPicture(stream, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(&picture));
  stream->Release();
  GlobalFree(block);
  if (FAILED(loaded) || !picture) return nullptr;
  OLE_HANDLE handle = 0;
  HBITMAP copy = nullptr;
  if (SUCCEEDED(picture->get_Handle(&handle)))
    copy = static_cast<HBITMAP>(CopyImage(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, 0, 0,
                                          LR_CREATEDIBSECTION));
  picture->Release();
  return copy;
}
