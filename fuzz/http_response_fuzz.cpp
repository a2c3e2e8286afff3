// The HTTP client's response reading: the header block cut from the stream and parsed,
// then the body counted against its Content-Length. Bytes arrive in pieces of any size
// and the reader above consumes all, some or none of what it is offered, as the
// sessions do. Half the inputs are raw bytes; the other half are well-formed responses
// built from the input, whose status, length and headers must read back as written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "netcore/http_response.h"

namespace {

struct Expected {
  bool known = false;
  int status = 0;
  uint64_t contentLength = 0;
  std::string headerName;
  std::string headerValue;
  size_t headLength = 0;
};

std::string Token(FuzzedDataProvider& in, size_t max) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.,;/=";
  std::string s;
  const size_t n = in.ConsumeIntegralInRange<size_t>(1, max);
  for (size_t i = 0; i < n; ++i) s += kAlphabet[in.ConsumeIntegralInRange<size_t>(0, sizeof kAlphabet - 2)];
  return s;
}

std::string BuildResponse(FuzzedDataProvider& in, Expected* expected) {
  expected->known = true;
  expected->status = in.ConsumeIntegralInRange(100, 599);
  expected->contentLength = in.ConsumeIntegralInRange<uint64_t>(0, 300);
  expected->headerName = "X-" + Token(in, 12);
  expected->headerValue = Token(in, 40);
  std::string head = "HTTP/1.1 " + std::to_string(expected->status) + " " + Token(in, 10) + "\r\n";
  head += expected->headerName + ": " + expected->headerValue + "\r\n";
  if (expected->contentLength > 0 || in.ConsumeBool())
    head += "Content-Length: " + std::to_string(expected->contentLength) + "\r\n";
  head += "\r\n";
  expected->headLength = head.size();
  return head + in.ConsumeRandomLengthString(400);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Expected expected;
  const uint8_t mode = in.ConsumeIntegral<uint8_t>();
  const std::string stream = mode & 1 ? BuildResponse(in, &expected) : in.ConsumeRandomLengthString(size);

  nwCHttpResponse response;
  std::vector<uint8_t> pending;  // received and not yet consumed, as the stream dispatcher keeps it
  size_t arrived = 0;
  uint64_t bodyOffered = 0;
  int completions = 0;
  for (int round = 0; round < 256 && arrived < stream.size(); ++round) {
    const size_t piece = std::min<size_t>(stream.size() - arrived, in.ConsumeIntegralInRange<size_t>(1, 200));
    pending.insert(pending.end(), stream.begin() + arrived, stream.begin() + arrived + piece);
    arrived += piece;
    if (!response.HeadDone()) {
      uint32_t block = 0;
      const nwHttpHeadResult result = response.ReadHead(pending.data(), static_cast<uint32_t>(pending.size()), &block);
      if (result == HTTP_HEAD_TOO_LONG) return 0;
      if (result == HTTP_HEAD_INCOMPLETE) continue;
      Require(block >= 4 && block <= pending.size(), "the header block lies in the bytes offered");
      Require(std::memcmp(pending.data() + block - 4, "\r\n\r\n", 4) == 0, "the block ends at its blank line");
      const std::string blockText(pending.begin(), pending.begin() + block);
      Require(blockText.find("\r\n\r\n") == block - 4, "the block ends at the first blank line");
      Require(response.HeadText().GetLength() == block || pending[0] == '\0', "the block is kept as received");
      pending.erase(pending.begin(), pending.begin() + block);
      if (expected.known) {
        Require(block == expected.headLength, "a well-formed head is cut where it ends");
        Require(response.StatusCode() == expected.status, "the status reads back");
        Require(response.ContentLength() == expected.contentLength, "the length reads back");
        const std::string* value = response.FindHeader(expected.headerName.c_str());
        Require(value && *value == expected.headerValue, "a header reads back by its name");
      }
    }
    // The reader above takes everything, a part, or nothing until more is there.
    const uint32_t offered = static_cast<uint32_t>(pending.size());
    const uint32_t consumed = in.ConsumeIntegralInRange<uint32_t>(0, offered);
    bodyOffered += consumed;
    if (response.CountBody(consumed)) {
      ++completions;
      Require(response.ContentLength() > 0 && response.BodyReceived() >= response.ContentLength(),
              "a body completes at its announced length");
    }
    pending.erase(pending.begin(), pending.begin() + consumed);
  }
  Require(completions <= 1, "a body completes once");
  Require(response.BodyReceived() == bodyOffered, "every consumed byte is counted");
  if (response.HeadDone() && response.ContentLength() > 0 && response.BodyReceived() >= response.ContentLength())
    Require(completions == 1, "a whole body completes");
  if (!response.HeadDone()) Require(response.StatusCode() == 0, "no status before the head");
  return 0;
}
