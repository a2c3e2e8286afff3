/*
 * Tests how the archive kind is read from a download URL and how ExtractArchive maps each outcome
 * to an item code. The outcomes covered are success, a wrong or unknown kind, a null buffer, a
 * file held open in the target folder, and entries that name places outside the folder. Fixtures
 * are read from disk and unpacked into fresh temporary folders. The escape test runs both extract
 * actions directly as well as through ExtractArchive, and checks that nothing appears inside or
 * outside the folder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/transfer/test_files.h"
#include "transfer/archive_extract.h"
#include "transfer/item_codes.h"
#include "transfer/sevenzip_extract_action.h"
#include "transfer/zip_extract_action.h"

namespace {

// A URL and the archive type expected for it.
struct TypeCase {
  const char* url;
  int type;
};

TEST(ArchiveType, ComesFromTheUrl) {
  // As these expectations show, the kind comes from the URL's ending in any letter case, and a
  // bare "7z" or "zip" with no name before it is no archive. A 7zip path segment gives 7z even
  // with a .zip ending.
  const TypeCase cases[] = {
      {"http://update.example/v3/engine.7z", ARCHIVE_7Z},
      {"http://update.example/v3/engine.zip", ARCHIVE_ZIP},
      {"HTTP://UPDATE.EXAMPLE/V3/ENGINE.ZIP", ARCHIVE_ZIP},
      {"http://update.example/7zip/engine.zip", ARCHIVE_7Z},
      {"http://update.example/v3/engine.exe", ARCHIVE_NONE},
      {"7z", ARCHIVE_NONE},
      {"zip", ARCHIVE_NONE},
      {"x.7Z", ARCHIVE_7Z},
      {"", ARCHIVE_NONE},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(c.type, GetArchiveType(c.url)) << c.url;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. An unreadable
// fixture is reported, and its empty buffer is still passed on and must fail.
int ExtractFixture(int type, const std::string& fixture, const std::string& folder) {
  const std::vector<uint8_t> data = ReadFixture(fixture);
  EXPECT_FALSE(data.empty()) << fixture;
  return ExtractArchive(type, data.data(), static_cast<int64_t>(data.size()), folder.c_str());
}

TEST(ExtractArchive, ItemCodes) {
  TempFolder temp;
  EXPECT_EQ(ITEM_OK, ExtractFixture(ARCHIVE_ZIP, "tree.zip", temp.Path()));
  EXPECT_EQ(ITEM_OK, ExtractFixture(ARCHIVE_7Z, "tree.7z", temp.Path()));
  EXPECT_EQ(ITEM_EXTRACT_FAILED, ExtractFixture(ARCHIVE_NONE, "tree.zip", temp.Path()));
  EXPECT_EQ(ITEM_EXTRACT_FAILED, ExtractFixture(ARCHIVE_ZIP, "tree.7z", temp.Path()));
  EXPECT_EQ(ITEM_EXTRACT_FAILED, ExtractFixture(ARCHIVE_7Z, "tree.zip", temp.Path()));
  // A null buffer with a nonzero length must fail rather than be read.
  EXPECT_EQ(ITEM_EXTRACT_FAILED, ExtractArchive(ARCHIVE_7Z, nullptr, 10, temp.Path().c_str()));
}

TEST(ExtractArchive, FileInUseIsItsOwnCode) {
  TempFolder temp;
  // Sharing only reading keeps busy.txt closed to writers until CloseHandle, so extracting over it
  // must report ITEM_FILE_IN_USE rather than a general failure.
  HANDLE busy = CreateFileA((temp.Path() + "busy.txt").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, busy);
  EXPECT_EQ(ITEM_FILE_IN_USE, ExtractFixture(ARCHIVE_7Z, "tree.7z", temp.Path()));
  CloseHandle(busy);
}

// Archives come over plain HTTP and are unpacked by an elevated program: an entry that
// names a place outside the folder stops the extraction before anything is written.
TEST(ExtractArchive, EntriesOutsideTheFolderAreRefusedInBothKinds) {
  // Each kind names a pair of fixtures, evil_<kind>.7z and evil_<kind>.zip.
  const char* kinds[] = {"up", "backslash", "absolute", "drive"};
  // Paths outside the temporary folder that must still be absent after every fixture.
  const std::vector<std::string> elsewhere = {
      "\\qzt_evil_absolute.txt",
      "C:\\qzt_evil_absolute.txt",
      "C:\\qzt_evil_drive.txt",
  };
  for (const char* kind : kinds) {
    for (int type : {ARCHIVE_7Z, ARCHIVE_ZIP}) {
      const std::string fixture = std::string("evil_") + kind + (type == ARCHIVE_7Z ? ".7z" : ".zip");
      TempFolder temp;
      // Extraction goes into a subfolder, so an entry that climbs one level would land beside it
      // in temp.Path(), where the listing below would see it.
      const std::string folder = temp.Path() + "out\\";
      ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
      const std::vector<uint8_t> data = ReadFixture(fixture);
      ASSERT_FALSE(data.empty()) << fixture;
      // Each action is checked on its own and then again through ExtractArchive, so both layers
      // must refuse the entry.
      const int result = type == ARCHIVE_7Z ? ExtractWith<C7ZipExtractAction>(data, folder)
                                            : ExtractWith<CGZipExtractAction>(data, folder);
      EXPECT_EQ(EXTRACT_FAILED, result) << fixture;
      const int64_t length = static_cast<int64_t>(data.size());
      EXPECT_EQ(ITEM_EXTRACT_FAILED, ExtractArchive(type, data.data(), length, folder.c_str())) << fixture;
      EXPECT_EQ(std::vector<std::string>{}, ListFiles(temp.Path())) << fixture;
      for (const std::string& path : elsewhere) {
        char full[MAX_PATH] = {};
        // A rooted name such as "\qzt_evil_absolute.txt" resolves against the current drive, so
        // the check looks where such an entry would have landed.
        GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
        EXPECT_FALSE(PathExists(full)) << fixture << " wrote " << full;
      }
    }
  }
}

}  // namespace
