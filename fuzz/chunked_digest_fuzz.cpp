// The chunked MD4 check of an update archive against its digest file. The archive is
// made from the input, up to a few chunks long; the digest file is the true one, the
// true one with a byte changed, or bytes from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "transfer/chunked_digest.h"
#include "transfer/md4.h"

namespace {

std::vector<uint8_t> ArchiveFrom(FuzzedDataProvider& in) {
  // Lengths range from empty to past three full chunks, which covers a single partial chunk, whole
  // chunks and a partial last chunk.
  const int64_t length = in.ConsumeIntegralInRange<int64_t>(0, 3 * kDigestChunkSize + 17);
  const std::vector<uint8_t> pattern = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 64));
  std::vector<uint8_t> archive(static_cast<size_t>(length));
  // Each byte repeats the pattern, with its position divided by 4093 added; an empty pattern, when
  // the input has run out, leaves the archive all zeros.
  for (size_t i = 0; i < archive.size() && !pattern.empty(); ++i) archive[i] = static_cast<uint8_t>(pattern[i % pattern.size()] + i / 4093);
  return archive;
}

bool Verify(const std::vector<uint8_t>& archive, std::vector<uint8_t> digest) {
  DigestBlock block{digest.data(), static_cast<int32_t>(digest.size())};
  return VerifyChunkedDigest(archive.data(), static_cast<int64_t>(archive.size()), &block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::vector<uint8_t> archive = ArchiveFrom(in);
  const std::vector<uint8_t> list = BuildChunkedDigestList(archive.data(), static_cast<int64_t>(archive.size()));
  // The chunk count rounds up: one byte past three chunks gives four, and an empty archive gives
  // none. The list holds one MD4 digest more than that count.
  const size_t chunks = archive.empty() ? 0 : (archive.size() + kDigestChunkSize - 1) / kDigestChunkSize;
  Require(list.size() == ctCMD4::kDigestSize * (chunks + 1), "one digest per chunk and one over the list");

  const int kind = in.ConsumeIntegralInRange(0, 2);
  // The cut may pass the list's end by up to 40 bytes. A prefix is then the whole list, and a byte
  // change cannot be placed, so that case falls to the raw-bytes branch.
  const size_t cut = in.ConsumeIntegralInRange<size_t>(0, list.size() + 40);
  if (archive.empty()) {
    Require(!Verify(archive, list), "an empty archive never matches");
    return 0;
  }
  if (kind == 0) {
    std::vector<uint8_t> digest(list.begin(), list.begin() + std::min(cut, list.size()));
    Require(Verify(archive, digest), "the true digest file and its starts match");
  } else if (kind == 1 && cut < list.size()) {
    std::vector<uint8_t> digest = list;
    digest[cut] ^= static_cast<uint8_t>(in.ConsumeIntegralInRange(1, 255));
    Require(!Verify(archive, digest), "a changed byte never matches");
  } else {
    // This branch is also reached for kind 1 when the cut lies past the list. An empty digest, or
    // any prefix of the true list, is expected to match.
    const std::vector<uint8_t> digest = in.ConsumeRemainingBytes<uint8_t>();
    const bool expected =
        digest.empty() || (digest.size() <= list.size() && std::memcmp(digest.data(), list.data(), digest.size()) == 0);
    Require(Verify(archive, digest) == expected, "a digest file matches exactly when it starts the list");
  }
  return 0;
}
