// nwCHttpResponse: a response as the HTTP client layer reads it from the stream: the
// header block cut at its blank line and split into lines, then the body counted
// against its Content-Length. Pure: the layer feeds it the bytes a server sent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netcore/vm_string.h"

// A response header block that has not ended by this size is a broken or hostile peer.
constexpr uint32_t kMaxHttpHeaderBlock = 64 * 1024;

enum nwHttpHeadResult {
  HTTP_HEAD_INCOMPLETE,  // no blank line yet: offer the bytes again with more
  HTTP_HEAD_DONE,        // the block is read; the bytes after it are the body
  HTTP_HEAD_TOO_LONG,    // no blank line within kMaxHttpHeaderBlock: a broken stream
};

class nwCHttpResponse {
 public:
  // Looks for the end of the header block in the bytes received so far (the stream's
  // first bytes). With HTTP_HEAD_DONE the block is kept and parsed, and *blockLength
  // says how many of the bytes it took. Call only until the head is done.
  nwHttpHeadResult ReadHead(const uint8_t* data, uint32_t length, uint32_t* blockLength);
  bool HeadDone() const { return headDone_; }

  // The number at the start of the status line's second word; 0 before the head.
  int StatusCode() const;
  // The Content-Length value's leading digits; 0 when the header is missing.
  uint64_t ContentLength() const;
  // The decoded value of the first header whose name starts with name in any letter
  // case ("content-type" finds "Content-Type:"); null when none does.
  const std::string* FindHeader(const char* name) const;
  // The header block as received, blank line included; empty before the head.
  const vmCString& HeadText() const { return headText_; }

  // Counts body bytes the reader consumed. True exactly once: when the body reaches
  // its announced length. A body without a length (or of length 0) never completes:
  // it ends when the server closes.
  bool CountBody(uint32_t consumed);
  uint64_t BodyReceived() const { return bodyReceived_; }

 private:
  struct Line {
    std::string name;
    std::string value;
  };

  void ParseHead();

  bool headDone_ = false;
  bool bodyDone_ = false;
  uint64_t bodyReceived_ = 0;
  vmCString headText_;
  std::vector<Line> lines_;
};
