// The small rules every downloader shares, the library's sessions and the engine
// program alike: mirror lists, local names that stay inside their folder, the
// Content-Range header and where the engine keeps a partial file's journal. Pure: no
// sockets, no files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The URLs of a list joined by "|": empty pieces vanish.
std::vector<std::string> SplitMirrors(const std::string& urls);

// What follows the last "/" of a URL text (the whole text without a "/"): the local
// name of a job file.
std::string LocalFileNameOf(const std::string& url);

// A local name that stays inside its folder, opens no device and that Windows keeps as
// it is: false for an empty name; one that holds a control character or one of
// \ / : * ? " < > |; one that ends in a dot or a blank ("." and ".." included); and a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension, in any
// letter case).
bool IsSafeLocalFileName(const std::string& name);

// "bytes <first>-<last>/<total>" or "bytes */<total>": the parts that are present,
// -1 for the others (and for a part that is not a plain decimal count).
struct ContentRange {
  int64_t first;
  int64_t total;
};
ContentRange ParseContentRange(const char* value);

// The engine's resume journal of a local file ("<file>.qztj"). Beside a file it means the
// file's bytes are segments with gaps between them, not a prefix.
std::string JournalPathFor(const std::string& filePath);
