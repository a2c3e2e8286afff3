// C7ZipExtractAction: unpacks a 7z archive from memory with the LZMA SDK's decoder.
// An entry whose file is in use is skipped and reported, so that an update can replace
// everything but the running engine. Every entry name is checked before anything is
// written.
#pragma once
#include "transfer/archive_extract.h"

class C7ZipExtractAction : public IExtractAction {
 public:
  int Extract(const uint8_t* data, int64_t length, const char* folder) override;
};
