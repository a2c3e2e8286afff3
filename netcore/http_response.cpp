/*
 * Reads a response as it arrives: ReadHead finds the blank line that ends the header block, keeps
 * the block and parses it into lines, and after that the body bytes the reader consumed are fed to
 * CountBody until they reach the Content-Length. Status, length and header look-ups all read the
 * parsed lines.
 */
#include "netcore/http_response.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "netcore/text_utils.h"
#include "netcore/uri_codec.h"

namespace {

constexpr char kHeadEnd[] = "\r\n\r\n";

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

nwHttpHeadResult nwCHttpResponse::ReadHead(const uint8_t* data, uint32_t length, uint32_t* blockLength) {
  // The search covers only the bytes given; the caller offers the stream from its start again with
  // more bytes until the blank line appears.
  const uint8_t* end = std::search(data, data + length, kHeadEnd, kHeadEnd + 4);
  if (end == data + length) return length > kMaxHttpHeaderBlock ? HTTP_HEAD_TOO_LONG : HTTP_HEAD_INCOMPLETE;
  *blockLength = static_cast<uint32_t>(end - data) + 4;
  headDone_ = true;
  headText_.Assign(data, VM_STR_COUNTED, *blockLength);
  ParseHead();
  return HTTP_HEAD_DONE;
}

void nwCHttpResponse::ParseHead() {
  vmCString line;
  int position = 0;
  const char* text = headText_.c_str();
  while (ReadLine(text, &position, line)) {
    std::string s = line.c_str();
    size_t space = s.find(' ');
    // Lines are split at their first space, so "Content-Type: text/html" gets the name
    // "Content-Type:" with its colon (hence the prefix match in FindHeader), and the status line
    // "HTTP/1.1 200 OK" gets the value "200 OK". Lines without a space are skipped.
    if (space == std::string::npos) continue;
    lines_.push_back({s.substr(0, space), utCUriCodec::Decoded(s.substr(space + 1))});
  }
}

int nwCHttpResponse::StatusCode() const {
  // The status line is the first line kept, so "200 OK" yields 200.
  return lines_.empty() ? 0 : static_cast<int>(ParseDecimal32(lines_[0].value.c_str()));
}

uint64_t nwCHttpResponse::ContentLength() const {
  const std::string* value = FindHeader("content-length");
  return value ? ParseDecimal64(value->c_str()) : 0;
}

const std::string* nwCHttpResponse::FindHeader(const char* name) const {
  for (const Line& line : lines_)
    if (StartsWithNoCase(line.name, name)) return &line.value;
  return nullptr;
}

bool nwCHttpResponse::CountBody(uint32_t consumed) {
  bodyReceived_ += consumed;
  // Content-Length is looked up anew on each call. Example: a length of 100 with 60 then 40 bytes
  // consumed answers false, then true, and false on every call after.
  const uint64_t expected = ContentLength();
  if (bodyDone_ || expected == 0 || bodyReceived_ < expected) return false;
  bodyDone_ = true;
  return true;
}
