/*
 * Picks the archive kind from a URL by substring, builds the matching IExtractAction, and turns
 * the action's EXTRACT_* result into an item code. The caller passes the type from GetArchiveType
 * into ExtractArchive.
 */
#include "transfer/archive_extract.h"

#include <memory>

#include "transfer/ascii_case.h"
#include "transfer/item_codes.h"
#include "transfer/sevenzip_extract_action.h"
#include "transfer/zip_extract_action.h"

namespace {

bool OccursAfterStart(const std::string& text, const char* what) {
  const size_t at = text.find(what);
  // Only the first occurrence is checked, and it must not be at index 0; for example, "a.zip"
  // finds "zip" at 2 and gives true.
  return at != std::string::npos && at > 0;
}

std::unique_ptr<IExtractAction> MakeAction(int type) {
  if (type == ARCHIVE_7Z) return std::make_unique<C7ZipExtractAction>();
  if (type == ARCHIVE_ZIP) return std::make_unique<CGZipExtractAction>();
  return nullptr;
}

}  // namespace

int GetArchiveType(const std::string& url) {
  const std::string lower = LowerAscii(url);
  if (OccursAfterStart(lower, "7z")) return ARCHIVE_7Z;
  if (OccursAfterStart(lower, "zip")) return ARCHIVE_ZIP;
  return ARCHIVE_NONE;
}

int ExtractArchive(int type, const uint8_t* data, int64_t length, const char* folder) {
  std::unique_ptr<IExtractAction> action = MakeAction(type);
  if (!action) return ITEM_EXTRACT_FAILED;
  const int result = action->Extract(data, length, folder);
  if (result == EXTRACT_OK) return ITEM_OK;
  if (result == EXTRACT_FILE_IN_USE) return ITEM_FILE_IN_USE;
  return ITEM_EXTRACT_FAILED;
}
