// The engine's reading of a response head from any web server a file list names, and
// its resolving of a redirect's Location against the URL it came from.
#include <fuzzer/FuzzedDataProvider.h>

#include <strings.h>

#include <string>

#include "engine/http_head.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // from is capped at 200 characters, and all remaining bytes become the head text.
  const std::string from = in.ConsumeRandomLengthString(200);
  const std::string text = in.ConsumeRemainingBytesAsString();

  HttpHead head;
  if (ParseHttpHead(text, &head)) {
    Require(head.status >= 100 && head.status <= 999, "a status has three digits");
    Require(head.contentLength >= -1, "a length is absent (-1) or a byte count");
    Require(head.range.first >= -1 && head.range.total >= -1, "a range's parts are absent (-1) or byte counts");
    Require(text.compare(0, 5, "HTTP/") == 0, "a head starts with HTTP/");
  }

  // Without a parsed Location, the whole input is resolved as one, so arbitrary text reaches
  // ResolveLocation too.
  const std::string target = ResolveLocation(from, head.location.empty() ? text : head.location);
  Require(target.empty() || strncasecmp(target.c_str(), "http://", 7) == 0 ||
              strncasecmp(target.c_str(), "https://", 8) == 0,
          "a resolved location is an absolute URL or nothing");
  nwParsedUrl base{};
  // A text that starts with '/' cannot parse as a head, which must start with HTTP/, so that text
  // is what was resolved. Resolving such a path against an http URL must keep that URL's host and
  // port.
  if (nwParseHttpUrl(from.c_str(), &base) && !text.empty() && text[0] == '/') {
    Require(!target.empty(), "a path resolves against an http URL");
    nwParsedUrl resolved{};
    Require(nwParseHttpUrl(target.c_str(), &resolved) && resolved.host == base.host && resolved.port == base.port,
            "a path keeps the server it came from");
  }
  return 0;
}
