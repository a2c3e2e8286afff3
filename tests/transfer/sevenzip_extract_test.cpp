/*
 * Tests the 7z extract action fed from memory, and the memory look-in stream it reads through.
 * Each extraction test writes into a fresh TempFolder and checks the result with ListFiles and
 * FileText against the fixtures. The tests cover sub-folders (only one level is created),
 * replacing existing files, and a file held open elsewhere, which is skipped while the rest are
 * still written. They also cover empty archives, bad arguments, and truncated, garbage or damaged
 * archives, with distinct result codes for each case. The stream test checks the 4096-byte cap on
 * Look and Read, how Look leaves the position while Skip and Read advance it, and the bounds that
 * Seek enforces.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/transfer/test_files.h"
#include "transfer/sevenzip_extract_action.h"
#include "transfer/sevenzip_look_stream.h"

namespace {

// A pointer to one instantiation of the helper, so every test calls Extract7z(bytes, folder).
constexpr auto Extract7z = &ExtractWith<C7ZipExtractAction>;

TEST(SevenZipExtract, WritesEveryEntryWithItsSubFolder) {
  TempFolder temp;
  EXPECT_EQ(EXTRACT_OK, Extract7z(ReadFixture("tree.7z"), temp.Path()));
  // ListFiles sorts its result, so the expected names are given in sorted order with "\"
  // separators.
  EXPECT_EQ((std::vector<std::string>{"a\\b.txt", "big.txt", "busy.txt", "top.txt"}), ListFiles(temp.Path()));
  EXPECT_EQ("in folder a\n", FileText(temp.Path() + "a\\b.txt"));
  EXPECT_EQ("top file\n", FileText(temp.Path() + "top.txt"));
  // big.txt in the archive was made from the input fixture, so the two files must match byte for
  // byte.
  EXPECT_EQ(FileText(FixturePath("input\\big.txt")), FileText(temp.Path() + "big.txt"));
}

TEST(SevenZipExtract, MissingFolderIsMadeAndExistingFilesReplaced) {
  TempFolder temp;
  // "engine\" does not exist yet, so the first extraction has to create it.
  const std::string folder = temp.Path() + "engine\\";
  EXPECT_EQ(EXTRACT_OK, Extract7z(ReadFixture("tree.7z"), folder));
  FILE* f = fopen((folder + "top.txt").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fputs("an older and longer top file\n", f);
  fclose(f);
  // The old text is longer than "top file\n", so any leftover tail would show if the file were
  // overwritten without being truncated.
  EXPECT_EQ(EXTRACT_OK, Extract7z(ReadFixture("tree.7z"), folder));
  EXPECT_EQ("top file\n", FileText(folder + "top.txt"));
}

TEST(SevenZipExtract, PpmdArchive) {
  TempFolder temp;
  // A second archive with the same big.txt, read through another decoder.
  EXPECT_EQ(EXTRACT_OK, Extract7z(ReadFixture("ppmd.7z"), temp.Path()));
  EXPECT_EQ(FileText(FixturePath("input\\big.txt")), FileText(temp.Path() + "big.txt"));
}

TEST(SevenZipExtract, FileInUseIsSkippedAndTheRestWritten) {
  TempFolder temp;
  const std::string busyPath = temp.Path() + "busy.txt";
  // The running engine: open for writing, sharing reads only.
  HANDLE busy = CreateFileA(busyPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, busy);
  // The open handle shares reads only, so the action cannot open busy.txt for writing and reports
  // EXTRACT_FILE_IN_USE.
  EXPECT_EQ(EXTRACT_FILE_IN_USE, Extract7z(ReadFixture("tree.7z"), temp.Path()));
  CloseHandle(busy);
  // busy.txt stays as CREATE_ALWAYS left it, empty, proving nothing was written into it.
  EXPECT_EQ("", FileText(busyPath));
  EXPECT_EQ("in folder a\n", FileText(temp.Path() + "a\\b.txt"));
  EXPECT_EQ("top file\n", FileText(temp.Path() + "top.txt"));
  EXPECT_EQ(FileText(FixturePath("input\\big.txt")), FileText(temp.Path() + "big.txt"));
}

TEST(SevenZipExtract, OnlyOneSubFolderLevelIsCreated) {
  TempFolder temp;
  const std::vector<uint8_t> nested = ReadFixture("nested.7z");
  // nested.7z holds a\b\c.txt: "a" is created, "a\b" is not, and the entry fails.
  EXPECT_EQ(EXTRACT_FAILED, Extract7z(nested, temp.Path()));
  EXPECT_TRUE(PathExists(temp.Path() + "a"));
  EXPECT_FALSE(PathExists(temp.Path() + "a\\b"));
  ASSERT_TRUE(CreateDirectoryA((temp.Path() + "a\\b").c_str(), nullptr));
  // Once "a\b" exists, the same archive extracts.
  EXPECT_EQ(EXTRACT_OK, Extract7z(nested, temp.Path()));
  EXPECT_EQ("two levels down\n", FileText(temp.Path() + "a\\b\\c.txt"));
}

TEST(SevenZipExtract, ArchiveWithoutEntriesWritesNothing) {
  TempFolder temp;
  EXPECT_EQ(EXTRACT_OK, Extract7z(ReadFixture("empty.7z"), temp.Path()));
  EXPECT_EQ(std::vector<std::string>{}, ListFiles(temp.Path()));
}

TEST(SevenZipExtract, MissingInput) {
  const std::vector<uint8_t> data = ReadFixture("tree.7z");
  C7ZipExtractAction action;
  // A null pointer, a zero or negative size, or a null or empty folder each give EXTRACT_NO_INPUT.
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(nullptr, 10, "C:\\x\\"));
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(data.data(), 0, "C:\\x\\"));
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(data.data(), -1, "C:\\x\\"));
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(data.data(), static_cast<int64_t>(data.size()), nullptr));
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(data.data(), static_cast<int64_t>(data.size()), ""));
}

TEST(SevenZipExtract, UnreadableArchives) {
  TempFolder temp;
  const std::vector<uint8_t> data = ReadFixture("tree.7z");
  const std::vector<uint8_t> firstHalf(data.begin(), data.begin() + data.size() / 2);
  // Truncated or non-7z bytes fail while the archive is being opened (EXTRACT_CANNOT_OPEN); a
  // damaged stream in an archive that opens fails later with EXTRACT_FAILED.
  EXPECT_EQ(EXTRACT_CANNOT_OPEN, Extract7z(firstHalf, temp.Path()));
  EXPECT_EQ(EXTRACT_CANNOT_OPEN, Extract7z(std::vector<uint8_t>(5000, 'x'), temp.Path()));
  std::vector<uint8_t> damaged = data;
  damaged[200] ^= 0xFF;  // inside the packed stream, which the decoder checks by CRC
  EXPECT_EQ(EXTRACT_FAILED, Extract7z(damaged, temp.Path()));
}

TEST(LookInStream, LooksAndReadsAtMost4096BytesAndSeeksWithinTheData) {
  std::vector<uint8_t> data(10000);
  // Each byte holds its index mod 256, so a byte read back shows where it came from: data[100] is
  // 100.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  CMemoryLookInStream stream(data.data(), static_cast<int64_t>(data.size()));
  ILookInStreamPtr s = stream.Interface();

  const void* looked = nullptr;
  size_t size = 8000;
  // 8000 bytes are asked for, and the stream caps the answer at 4096.
  ASSERT_EQ(SZ_OK, s->Look(s, &looked, &size));
  EXPECT_EQ(4096u, size);
  // Look hands out a copy of the data rather than a pointer into it, and it leaves the position at
  // 0.
  EXPECT_NE(static_cast<const void*>(data.data()), looked);
  EXPECT_EQ(0, memcmp(looked, data.data(), size));
  EXPECT_EQ(0, stream.Position());
  ASSERT_EQ(SZ_OK, s->Skip(s, 100));
  EXPECT_EQ(100, stream.Position());

  std::vector<uint8_t> buffer(8000);
  size = buffer.size();
  ASSERT_EQ(SZ_OK, s->Read(s, buffer.data(), &size));
  // Read is capped at 4096 too: it starts at 100 and ends at 100 + 4096 = 4196.
  EXPECT_EQ(4096u, size);
  EXPECT_EQ(100, buffer[0]);
  EXPECT_EQ(4196, stream.Position());

  Int64 position = 10000;
  // Seeking exactly to the end is allowed; a read there returns 0 bytes.
  EXPECT_EQ(SZ_OK, s->Seek(s, &position, SZ_SEEK_SET));
  size = 10;
  ASSERT_EQ(SZ_OK, s->Read(s, buffer.data(), &size));
  EXPECT_EQ(0u, size);
  position = 1;
  // Seeking one past the end fails, as does 10000 - 10001 = -1 before the start; neither moves the
  // position.
  EXPECT_NE(SZ_OK, s->Seek(s, &position, SZ_SEEK_END));
  position = -10001;
  EXPECT_NE(SZ_OK, s->Seek(s, &position, SZ_SEEK_CUR));
  EXPECT_EQ(10000, stream.Position());
  position = -16;
  ASSERT_EQ(SZ_OK, s->Seek(s, &position, SZ_SEEK_END));
  // The new position is written back: 10000 - 16 = 9984, leaving 16 bytes for the next Look.
  EXPECT_EQ(9984, position);
  size = 100;
  ASSERT_EQ(SZ_OK, s->Look(s, &looked, &size));
  EXPECT_EQ(16u, size);
}

}  // namespace
