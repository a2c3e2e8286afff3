#include "netcore/http_url.h"

#include <strings.h>

#include <cstdlib>

namespace {

// A port as written after ':': decimal digits naming 1 to 65535; 0 for anything else.
uint16_t ParsePort(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const size_t first = text.find_first_not_of('0');
  if (first == std::string::npos || text.size() - first > 5) return 0;
  const long port = std::strtol(text.c_str() + first, nullptr, 10);
  return port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

}  // namespace

bool nwParseHttpUrl(const char* url, nwParsedUrl* out) {
  if (!url || strncasecmp(url, "http://", 7) != 0) return false;
  std::string rest = url + 7;
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  size_t colon = authority.find(':');
  // A port that is not a number would connect somewhere the URL never named.
  uint16_t port = colon == std::string::npos ? 80 : ParsePort(authority.substr(colon + 1));
  if (port == 0) return false;
  out->path = slash == std::string::npos ? std::string() : rest.substr(slash);
  out->host = authority.substr(0, colon);
  out->port = port;
  return true;
}
