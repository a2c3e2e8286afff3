/*
 * Sends every free-space query through the replaceable pointer g_probe, which starts as the real
 * GetDiskFreeSpaceExA query.
 */
#include "transfer/disk_space.h"

#include <windows.h>

namespace {

uint64_t RealFreeSpace(const std::string& root) {
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) return 0;
  // Total free bytes on the drive, which can exceed what the caller's quota allows.
  return free.QuadPart;
}

FreeSpaceProbe g_probe = RealFreeSpace;

}  // namespace

uint64_t FreeBytesForFolder(const std::string& folder) {
  if (folder.empty()) return 0;
  return g_probe(std::string(1, folder[0]) + ":\\");
}

void SetFreeSpaceProbe(FreeSpaceProbe probe) { g_probe = probe ? probe : RealFreeSpace; }
