/*
 * Tests which archive entry names count as staying inside the target folder, and how the parent
 * folders of an entry are created before it is written.
 */
#include <gtest/gtest.h>

#include "tests/transfer/test_files.h"
#include "transfer/archive_paths.h"
#include "transfer/folders.h"

namespace {

struct NameCase {
  const char* name;
  bool safe;
};

TEST(ArchivePaths, EntryNamesThatStayInsideTheFolder) {
  // Per these cases, ".." is refused only as a whole path part, so "..a/b.." passes. Empty names
  // fail, as do rooted, UNC and drive paths, any colon, and parts made of dots with a trailing
  // space or of three dots.
  const NameCase cases[] = {
      {"QZTDownloadV32.exe", true},
      {"a/b.txt", true},
      {"a\\b\\c.txt", true},
      {"a/", true},
      {"..a/b..", true},
      {"a/.hidden", true},
      {"./a.txt", true},
      {"\xB4\xD9\xBF\xEE.txt", true},
      {"", false},
      {"..", false},
      {"../a.txt", false},
      {"..\\a.txt", false},
      {"a/../../b.txt", false},
      {"a\\..\\..\\b.txt", false},
      {"a/..", false},
      {"a/.. /b", false},
      {"a/.../b", false},
      {"/a.txt", false},
      {"\\a.txt", false},
      {"\\\\server\\share\\a.txt", false},
      {"C:/a.txt", false},
      {"c:a.txt", false},
      {"a.txt:stream", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(c.safe, IsSafeEntryName(c.name)) << '"' << c.name << '"';
}

TEST(ArchivePaths, ParentFoldersAreCreatedLevelByLevel) {
  TempFolder temp;
  // Both slash kinds act as separators. Only the folders are made, not the last part, and a second
  // call over folders that already exist still succeeds.
  EXPECT_TRUE(CreateParentFolders(temp.Path() + "a\\b/c\\file.txt"));
  EXPECT_TRUE(PathExists(temp.Path() + "a\\b\\c"));
  EXPECT_FALSE(PathExists(temp.Path() + "a\\b\\c\\file.txt"));
  EXPECT_TRUE(CreateParentFolders(temp.Path() + "a\\b/c\\file.txt"));
}

TEST(ArchivePaths, AFileInTheWayIsNoFolder) {
  TempFolder temp;
  // The trailing separator makes x itself the parent, so x is created.
  ASSERT_TRUE(CreateParentFolders(temp.Path() + "x\\"));
  FILE* f = fopen((temp.Path() + "x\\taken").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fclose(f);
  // A file at the path does not pass as an existing folder, whether it is checked directly or as
  // the parent of an entry.
  EXPECT_FALSE(CreateFolderIfMissing(temp.Path() + "x\\taken"));
  EXPECT_FALSE(CreateParentFolders(temp.Path() + "x\\taken\\file.txt"));
}

}  // namespace
