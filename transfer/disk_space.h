// Free space of the drive a folder is on. The direct download compares it with the
// files' sizes; tests replace the query to reach every outcome.
#pragma once
#include <cstdint>
#include <string>

// Bytes free on the drive named by the folder's first character ("<c>:\"); 0 when the
// query fails.
uint64_t FreeBytesForFolder(const std::string& folder);

using FreeSpaceProbe = uint64_t (*)(const std::string& root);
// Null restores the real query.
void SetFreeSpaceProbe(FreeSpaceProbe probe);
