// CGZipExtractAction: unpacks a zip archive (zlib with its minizip front end) from
// memory. Every entry name is checked before anything is written.
#pragma once
#include "transfer/archive_extract.h"

class CGZipExtractAction : public IExtractAction {
 public:
  int Extract(const uint8_t* data, int64_t length, const char* folder) override;
};
