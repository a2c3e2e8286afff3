/*
 * Tests the zip extract action with the same fixtures and helpers as the 7z tests. It shows where
 * the two actions differ. The zip action creates folders at any depth: nested.zip succeeds where
 * nested.7z fails. Garbage, truncated and damaged archives all give EXTRACT_FAILED, not
 * EXTRACT_CANNOT_OPEN. A file held open elsewhere fails the whole run. It agrees with the 7z
 * action on replacing files, empty archives and bad arguments.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/transfer/test_files.h"
#include "transfer/zip_extract_action.h"

namespace {

// A pointer to one instantiation of ExtractWith, called as ExtractZip(bytes, folder).
constexpr auto ExtractZip = &ExtractWith<CGZipExtractAction>;

TEST(ZipExtract, WritesEveryEntryAndItsFolders) {
  TempFolder temp;
  // "skin\" does not exist yet, so extraction must create it.
  const std::string folder = temp.Path() + "skin\\";
  EXPECT_EQ(EXTRACT_OK, ExtractZip(ReadFixture("tree.zip"), folder));
  EXPECT_EQ((std::vector<std::string>{"a\\b.txt", "big.txt", "top.txt"}), ListFiles(folder));
  EXPECT_EQ("in folder a\n", FileText(folder + "a\\b.txt"));
  EXPECT_EQ(FileText(FixturePath("input\\big.txt")), FileText(folder + "big.txt"));

  // A second archive into the same folder creates "a\b" two levels down.
  EXPECT_EQ(EXTRACT_OK, ExtractZip(ReadFixture("nested.zip"), folder));
  EXPECT_EQ("two levels down\n", FileText(folder + "a\\b\\c.txt"));
}

TEST(ZipExtract, ReplacesExistingFiles) {
  TempFolder temp;
  FILE* f = fopen((temp.Path() + "top.txt").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fputs("an older and longer top file\n", f);
  fclose(f);
  // The older, longer text is fully replaced, with no leftover tail.
  EXPECT_EQ(EXTRACT_OK, ExtractZip(ReadFixture("tree.zip"), temp.Path()));
  EXPECT_EQ("top file\n", FileText(temp.Path() + "top.txt"));
}

TEST(ZipExtract, ArchiveWithoutEntriesWritesNothing) {
  TempFolder temp;
  const std::vector<uint8_t> empty = ReadFixture("empty.zip");
  // 22 bytes is an end-of-central-directory record alone, so the archive lists no entries.
  ASSERT_EQ(22u, empty.size());
  EXPECT_EQ(EXTRACT_OK, ExtractZip(empty, temp.Path()));
  EXPECT_EQ(std::vector<std::string>{}, ListFiles(temp.Path()));
}

TEST(ZipExtract, MissingInput) {
  const std::vector<uint8_t> data = ReadFixture("tree.zip");
  CGZipExtractAction action;
  // A null pointer, a zero size, or a null or empty folder each give EXTRACT_NO_INPUT.
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(nullptr, 10, "C:\\x\\"));
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(data.data(), 0, "C:\\x\\"));
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(data.data(), static_cast<int64_t>(data.size()), nullptr));
  EXPECT_EQ(EXTRACT_NO_INPUT, action.Extract(data.data(), static_cast<int64_t>(data.size()), ""));
}

TEST(ZipExtract, UnreadableArchivesFail) {
  TempFolder temp;
  const std::vector<uint8_t> data = ReadFixture("tree.zip");
  // Garbage bytes, the first half of the archive and a flipped byte all give the same code.
  EXPECT_EQ(EXTRACT_FAILED, ExtractZip(std::vector<uint8_t>(5000, 'x'), temp.Path()));
  const std::vector<uint8_t> firstHalf(data.begin(), data.begin() + data.size() / 2);
  EXPECT_EQ(EXTRACT_FAILED, ExtractZip(firstHalf, temp.Path()));
  std::vector<uint8_t> damaged = data;
  damaged[data.size() / 2] ^= 0xFF;  // inside the compressed text, checked by CRC
  EXPECT_EQ(EXTRACT_FAILED, ExtractZip(damaged, temp.Path()));
}

// Unlike the 7z action, a zip entry whose file is in use fails the whole extraction.
TEST(ZipExtract, FileInUseFails) {
  TempFolder temp;
  HANDLE busy = CreateFileA((temp.Path() + "top.txt").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, busy);
  // The handle shares reads only, so the action cannot write top.txt.
  EXPECT_EQ(EXTRACT_FAILED, ExtractZip(ReadFixture("tree.zip"), temp.Path()));
  // Closed after the check, so the TempFolder destructor can delete the file.
  CloseHandle(busy);
}

}  // namespace
