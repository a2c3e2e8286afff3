// The skin package: a zip of the window's pictures that the CDN serves. It is unpacked
// into a folder under the temporary folder and each picture is loaded as a bitmap.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int kSkinPictureCount = 22;
// The pictures the window uses; nothing else of a package is unpacked or loaded.
extern const char* const kSkinPictureNames[kSkinPictureCount];
// A picture bigger than this (as unpacked) is left in the package.
constexpr uint64_t kMaxSkinPictureBytes = 4 * 1024 * 1024;
// Folders of the skin are shorter than this, their final backslash included.
constexpr size_t kMaxSkinFolderChars = 259;

// "<temp><key>\" with "velmor" for an empty key; empty when the result would be too long.
std::string SkinFolder(const std::string& tempFolder, const std::string& key);
// The fall-back folders: "<folder><digit>\" for the digits 0 to 4 (empty when too long).
std::string FallbackSkinFolder(const std::string& folder, int digit);
// The temporary folder, or "c:\temp\" when it is unknown or missing.
std::string SkinTempFolder();

// Makes pictures left read-only by an earlier run writable; false for an empty folder.
bool PrepareSkinFolder(const std::string& folder);
// Unpacks the known pictures of the package into folder and lists those written; false
// when the package cannot be read or a picture cannot be written. An empty or over-long
// folder fails.
bool UnpackSkin(const unsigned char* bytes, int64_t size, const std::string& folder,
                std::vector<std::string>* written);

// A device-independent bitmap of the picture file (JPEG, BMP or GIF, through OLE), or
// null. The caller deletes it.
HBITMAP LoadPictureFile(const std::string& path);
