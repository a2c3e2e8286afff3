// Unpacking an engine update archive that arrived whole in memory into the item's
// folder. The archive kind comes from its URL; each kind is one IExtractAction.
#pragma once
#include <cstdint>
#include <string>

// Archive kinds.
constexpr int ARCHIVE_NONE = 0;
constexpr int ARCHIVE_7Z = 1;
constexpr int ARCHIVE_ZIP = 2;

// Results of IExtractAction::Extract.
constexpr int EXTRACT_OK = 0;
constexpr int EXTRACT_CANNOT_OPEN = 2;  // 7z: the archive cannot be opened
constexpr int EXTRACT_NO_INPUT = 3;     // missing data or folder
constexpr int EXTRACT_FAILED = 4;       // opening (zip), decoding, creating or writing failed, or an unsafe entry name
constexpr int EXTRACT_FILE_IN_USE = 5;  // 7z: some entry skipped because its file was in use

class IExtractAction {
 public:
  // folder ends in "\"; each entry goes to the folder followed by its stored name.
  virtual int Extract(const uint8_t* data, int64_t length, const char* folder) = 0;
  virtual ~IExtractAction() = default;
};

// Case-insensitive: "7z" after the first character gives ARCHIVE_7Z (tested first),
// else "zip" after the first character gives ARCHIVE_ZIP, else ARCHIVE_NONE.
int GetArchiveType(const std::string& url);

// Unpacks with the action for type and answers the item code: ITEM_OK, ITEM_FILE_IN_USE,
// or ITEM_EXTRACT_FAILED (an unknown type included).
int ExtractArchive(int type, const uint8_t* data, int64_t length, const char* folder);
