// The http URLs the HTTP clients open: scheme, host, optional port and path. Pure: the
// URLs come from the file list, the update manifest and the servers' redirects.
#pragma once
#include <cstdint>
#include <string>

struct nwParsedUrl {
  std::string host;
  uint16_t port;
  std::string path;
};

// "http://" (any case), host, optional ":port" (80 without), path from the first "/".
// False for another scheme and for a port that is not a number from 1 to 65535.
bool nwParseHttpUrl(const char* url, nwParsedUrl* out);
