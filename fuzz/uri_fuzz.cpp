// The URI codec, the http URL split, and the URL rules every downloader shares: mirror
// lists, the local name of a file URL and the Content-Range header. Their inputs are
// file-list lines, manifest attributes and servers' header values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "netcore/http_url.h"
#include "netcore/uri_codec.h"
#include "transfer/download_rules.h"

namespace {

bool IsKeptByEncode(char c) {
  // std::strchr also finds the terminating NUL, which is why the caller demands c != '\0'
  // separately.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("*+-.@_%", c);
}

void CheckCodec(const std::string& text) {
  const std::string encoded = utCUriCodec::Encoded(text);
  for (char c : encoded) Require(c != '\0' && IsKeptByEncode(c), "an encoded text is plain ASCII");
  Require(utCUriCodec::Decoded(encoded) == text, "decoding undoes encoding");
  uint32_t measured = 0;
  // With a null output Encode only measures; the length is compared only when it answers UT_OK.
  if (utCUriCodec::Encode(text.c_str(), nullptr, &measured) == UT_OK)
    Require(measured == encoded.size(), "the measured length is the encoded length");

  const std::string decoded = utCUriCodec::Decoded(text);
  Require(decoded.size() <= text.size(), "decoding never lengthens a text");
  Require(std::strlen(decoded.c_str()) == decoded.size(), "a decoded text holds no NUL");
}

// An empty string is not all digits.
bool AllDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

void CheckUrl(const std::string& url) {
  nwParsedUrl parsed{};
  if (!nwParseHttpUrl(url.c_str(), &parsed)) return;
  Require(parsed.host.find_first_of("/:") == std::string::npos, "the host holds no '/' or ':'");
  Require(parsed.path.empty() || parsed.path[0] == '/', "a path starts with '/'");
  Require(parsed.port != 0, "a parsed URL has a port to connect to");
  // The authority is what lies between the first seven bytes and the path.
  const std::string authority = url.substr(7, url.size() - 7 - parsed.path.size());
  const size_t colon = authority.find(':');
  if (colon == std::string::npos) {
    Require(parsed.port == 80 && authority == parsed.host, "without a port the authority is the host");
    return;
  }
  const std::string portText = authority.substr(colon + 1);
  Require(AllDigits(portText), "a port is written in digits");
  // Leading zeros are skipped: "0080" must read back as 80. An all-zero port finds no digit and
  // fails, as port 0 already does.
  const size_t significant = portText.find_first_not_of('0');
  Require(significant != std::string::npos && std::to_string(parsed.port) == portText.substr(significant),
          "the port is the number written after ':'");
}

void CheckRules(const std::string& text) {
  std::string joined, expected;
  // "a||b" splits into "a" and "b": empty parts are dropped and the joined mirrors equal the text
  // without its bars.
  for (const std::string& mirror : SplitMirrors(text)) {
    Require(!mirror.empty() && mirror.find('|') == std::string::npos, "mirrors are non-empty and free of '|'");
    joined += mirror;
  }
  for (char c : text)
    if (c != '|') expected += c;
  Require(joined == expected, "the mirrors hold every byte but the bars");

  const std::string name = LocalFileNameOf(text);
  Require(name.find('/') == std::string::npos, "a local name holds no '/'");
  Require(text.size() >= name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0,
          "a local name ends the URL");

  const ContentRange range = ParseContentRange(text.c_str());
  Require(range.first >= -1 && range.total >= -1, "a range's parts are absent (-1) or byte counts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw = TextOf(data, size);
  // The input is cut at its first NUL, and all three checks get the same text.
  const std::string text = raw.substr(0, std::strlen(raw.c_str()));
  CheckCodec(text);
  CheckUrl(text);
  CheckRules(text);
  return 0;
}
