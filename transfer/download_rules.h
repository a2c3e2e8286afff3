// The small rules every downloader shares, the library's sessions and the engine
// program alike: mirror lists, local names that stay inside their folder, and the
// Content-Range header. Pure: no sockets, no files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The URLs of a list joined by "|": empty pieces vanish.
std::vector<std::string> SplitMirrors(const std::string& urls);

// A local name that stays inside its folder and that Windows can create: not empty,
// not "." or "..", free of control characters and of \ / : * ? " < > |.
bool IsSafeLocalFileName(const std::string& name);

// "bytes <first>-<last>/<total>" or "bytes */<total>": the parts that are present,
// -1 for the others.
struct ContentRange {
  int64_t first;
  int64_t total;
};
ContentRange ParseContentRange(const char* value);
