// Results of one engine update item (the manifest or an archive), as the update driver
// reacts to them.
#pragma once

constexpr int ITEM_OK = 0;                  // manifest processed, or archive verified and unpacked
constexpr int ITEM_UNKNOWN_URL = 1;         // data for a URL the item does not know
constexpr int ITEM_NO_DATA = 2;
constexpr int ITEM_BAD_MANIFEST = 3;        // no version, or an update path without "url"
constexpr int ITEM_DIGEST_MISMATCH = 4;
constexpr int ITEM_EXTRACT_FAILED = 5;      // unknown archive kind, or extraction failed
constexpr int ITEM_FILE_IN_USE = 6;         // unpacked, but some file was in use
constexpr int ITEM_NO_ENGINE_FOLDER = 7;
