/*
 * Builds the list of per-chunk MD4 digests plus one final digest over that list, and compares a
 * downloaded digest file byte by byte with a prefix of it.
 */
#include "transfer/chunked_digest.h"

#include <cstring>

#include "transfer/md4.h"

namespace {

void DigestOf(const uint8_t* data, int64_t length, uint8_t* out) {
  ctCMD4 md4;
  md4.Update(data, static_cast<int32_t>(length));
  md4.Final(out);
}

}  // namespace

std::vector<uint8_t> BuildChunkedDigestList(const uint8_t* data, int64_t length) {
  // Ceiling division: 2.5 MiB gives 3 chunks of 1, 1 and 0.5 MiB, and length 0 gives none, so the
  // list holds only the final digest.
  const int64_t chunks = length > 0 ? (length + kDigestChunkSize - 1) / kDigestChunkSize : 0;
  std::vector<uint8_t> list(static_cast<size_t>(ctCMD4::kDigestSize * (chunks + 1)));
  for (int64_t i = 0; i < chunks; ++i) {
    const int64_t start = i * kDigestChunkSize;
    const int64_t size = length - start < kDigestChunkSize ? length - start : kDigestChunkSize;
    DigestOf(data + start, size, &list[static_cast<size_t>(ctCMD4::kDigestSize * i)]);
  }
  // The final slot digests the chunk digests themselves, kDigestSize x chunks bytes, placed right
  // after them.
  DigestOf(list.data(), ctCMD4::kDigestSize * chunks, &list[static_cast<size_t>(ctCMD4::kDigestSize * chunks)]);
  return list;
}

bool VerifyChunkedDigest(const uint8_t* data, int64_t length, const DigestBlock* digest) {
  if (!data || length <= 0 || !digest || digest->length < 0) return false;
  if (digest->length == 0) return true;
  if (!digest->data) return false;
  const std::vector<uint8_t> list = BuildChunkedDigestList(data, length);
  if (static_cast<size_t>(digest->length) > list.size()) return false;
  return std::memcmp(digest->data, list.data(), static_cast<size_t>(digest->length)) == 0;
}
