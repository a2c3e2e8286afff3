// CGZipExtractAction: unpacks a zip archive (zlib with its minizip front end) from
// memory. Every entry name is checked before anything is written.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "transfer/archive_extract.h"

// Whether an entry (its stored name and unpacked size) is unpacked.
using ZipEntryFilter = std::function<bool(const std::string& name, uint64_t size)>;

// Unpacks the entries that accept takes (every entry without a filter) into folder, in
// archive order, and appends the names written to written (when given). Any taken
// entry with an unsafe name fails the whole unpack before anything is written; the
// others are never looked at. EXTRACT_OK, EXTRACT_NO_INPUT or EXTRACT_FAILED.
int ExtractZipEntries(const uint8_t* data, int64_t length, const char* folder, const ZipEntryFilter& accept,
                      std::vector<std::string>* written);

class CGZipExtractAction : public IExtractAction {
 public:
  int Extract(const uint8_t* data, int64_t length, const char* folder) override;
};
