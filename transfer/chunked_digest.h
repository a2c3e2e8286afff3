// The chunked MD4 digest that guards engine update archives: the archive is cut into
// 1 MiB chunks, each chunk gets an MD4 digest, and one more MD4 digest covers the list
// of chunk digests. The digest file served next to an archive holds that whole list.
#pragma once
#include <cstdint>
#include <vector>

constexpr int64_t kDigestChunkSize = 1048576;

// A digest file as downloaded.
struct DigestBlock {
  uint8_t* data;
  int32_t length;
};

// The N chunk digests in chunk order, then the digest of those 16 x N bytes.
std::vector<uint8_t> BuildChunkedDigestList(const uint8_t* data, int64_t length);

// True when the digest file equals the start of the archive's digest list over the
// file's own length (an empty file matches anything). A file longer than the list
// does not match.
bool VerifyChunkedDigest(const uint8_t* data, int64_t length, const DigestBlock* digest);
