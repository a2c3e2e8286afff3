/*
 * Tests the chunked MD4 digest list. The archive is cut into 1 MiB chunks, the 16-byte MD4 of each
 * chunk is concatenated, and the MD4 of that concatenation is appended. Verification compares a
 * downloaded digest file with the list built from the archive. As the tests expect, an empty file
 * passes, a shorter file checks only the bytes it holds, and a longer file or any missing input
 * fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "transfer/chunked_digest.h"
#include "transfer/md4.h"

namespace {

// Reference digest computed straight from ctCMD4, used as the oracle for the list.
std::vector<uint8_t> Md4(const uint8_t* data, size_t n) {
  std::vector<uint8_t> digest(ctCMD4::kDigestSize);
  ctCMD4 md4;
  md4.Update(data, static_cast<int32_t>(n));
  md4.Final(digest.data());
  return digest;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> data(n);
  // i * 31 alone repeats every 256 bytes, and a MiB is a multiple of 256. The i / 977 term keeps
  // the second MiB from repeating the first, so swapped chunk digests would show.
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 977);
  return data;
}

bool Verify(const std::vector<uint8_t>& archive, std::vector<uint8_t> file) {
  // The file is taken by value, so the block points at this copy, which lives for the whole call.
  DigestBlock block{file.data(), static_cast<int32_t>(file.size())};
  return VerifyChunkedDigest(archive.data(), static_cast<int64_t>(archive.size()), &block);
}

TEST(ChunkedDigest, OneByteArchive) {
  const std::vector<uint8_t> archive = {0x5A};
  const std::vector<uint8_t> chunk = Md4(archive.data(), 1);
  // For one chunk the list is 16 bytes of the chunk's MD4, then 16 bytes of the MD4 over those 16,
  // 32 bytes in all.
  const std::vector<uint8_t> expected = Concat(chunk, Md4(chunk.data(), chunk.size()));
  EXPECT_EQ(expected, BuildChunkedDigestList(archive.data(), 1));
  EXPECT_TRUE(Verify(archive, expected));
  std::vector<uint8_t> wrong = expected;
  // Byte 31 is the last byte of the top-level digest, so only that digest differs.
  wrong[31] ^= 1;
  EXPECT_FALSE(Verify(archive, wrong));
}

TEST(ChunkedDigest, ExactlyTwoMiBIsTwoChunks) {
  // Exactly 2 MiB gives two full chunks and no empty third chunk.
  const std::vector<uint8_t> archive = Pattern(2 * 1048576);
  const std::vector<uint8_t> chunks =
      Concat(Md4(archive.data(), 1048576), Md4(archive.data() + 1048576, 1048576));
  const std::vector<uint8_t> expected = Concat(chunks, Md4(chunks.data(), chunks.size()));
  EXPECT_EQ(expected, BuildChunkedDigestList(archive.data(), static_cast<int64_t>(archive.size())));
  EXPECT_TRUE(Verify(archive, expected));
}

TEST(ChunkedDigest, OneByteMoreThanTwoMiBIsThreeChunks) {
  const std::vector<uint8_t> archive = Pattern(2 * 1048576 + 1);
  const std::vector<uint8_t> list = BuildChunkedDigestList(archive.data(), static_cast<int64_t>(archive.size()));
  // Three chunk digests plus the top-level one make 4 × 16 = 64 bytes. The third chunk is the
  // single last byte, and its digest sits at offset 32.
  ASSERT_EQ(64u, list.size());
  EXPECT_EQ(Md4(archive.data() + 2 * 1048576, 1), std::vector<uint8_t>(list.begin() + 32, list.begin() + 48));
}

TEST(ChunkedDigest, EmptyDigestFileMatchesAnything) {
  const std::vector<uint8_t> archive = Pattern(1000);
  EXPECT_TRUE(Verify(archive, {}));
  DigestBlock empty{nullptr, 0};
  EXPECT_TRUE(VerifyChunkedDigest(archive.data(), 1000, &empty));
}

TEST(ChunkedDigest, PartialDigestFileChecksOnlyWhatItHolds) {
  std::vector<uint8_t> archive = Pattern(2 * 1048576);
  const std::vector<uint8_t> firstChunkOnly = Md4(archive.data(), 1048576);
  archive[1048576 + 5] ^= 0xFF;  // the second chunk is not covered
  // A 16-byte file is compared only with the first chunk's digest, so the change in the second
  // chunk passes unnoticed.
  EXPECT_TRUE(Verify(archive, firstChunkOnly));
  archive[5] ^= 0xFF;
  EXPECT_FALSE(Verify(archive, firstChunkOnly));
}

TEST(ChunkedDigest, DigestFileLongerThanTheListIsAMismatch) {
  const std::vector<uint8_t> archive = Pattern(10);
  const std::vector<uint8_t> list = BuildChunkedDigestList(archive.data(), 10);
  std::vector<uint8_t> longer = list;
  longer.push_back(0);
  EXPECT_TRUE(Verify(archive, list));
  EXPECT_FALSE(Verify(archive, longer));
  // 4096 zero bytes are far longer than the 32-byte list of a 10-byte archive.
  EXPECT_FALSE(Verify(archive, std::vector<uint8_t>(4096, 0)));
}

TEST(ChunkedDigest, MissingPiecesAreAMismatch) {
  const std::vector<uint8_t> archive = Pattern(10);
  std::vector<uint8_t> list = BuildChunkedDigestList(archive.data(), 10);
  DigestBlock block{list.data(), static_cast<int32_t>(list.size())};
  // A null archive, a zero length and a null block each fail before any comparison.
  EXPECT_FALSE(VerifyChunkedDigest(nullptr, 10, &block));
  EXPECT_FALSE(VerifyChunkedDigest(archive.data(), 0, &block));
  EXPECT_FALSE(VerifyChunkedDigest(archive.data(), 10, nullptr));
  // A negative block size fails rather than being read as a length.
  DigestBlock negative{list.data(), -1};
  EXPECT_FALSE(VerifyChunkedDigest(archive.data(), 10, &negative));
}

}  // namespace
