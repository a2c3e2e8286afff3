/*
 * Tests the installer's download check. ParseCheckList reads name-tab-size lines and reports the
 * number of the first bad line. CheckFiles compares the list with a folder and sorts the names
 * into ok, missing and wrong-sized. FormatStartRecord writes the outcome as one tab-separated
 * record. Folder stands in for the folder as a lookup over a fixed map: it returns -1 for an
 * absent file and can record each name it is asked for.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "installer/install_check.h"

namespace {

// files is captured by value, so the function outlives its argument; asked, when given, must
// outlive every call.
std::function<int64_t(const std::string&)> Folder(std::map<std::string, int64_t> files,
                                                  std::vector<std::string>* asked = nullptr) {
  return [files, asked](const std::string& name) -> int64_t {
    if (asked) asked->push_back(name);
    auto it = files.find(name);
    return it == files.end() ? -1 : it->second;
  };
}

TEST(CheckList, LinesEndWithCrLfOrLfAndBlankLinesAreSkipped) {
  std::vector<ListedFile> files;
  int bad = 0;
  // Three line ends at once: CRLF, a blank CRLF line that is skipped, and LF. The last line needs
  // no terminator.
  ASSERT_TRUE(ParseCheckList("a.pak\t7\r\n\r\nb.dat\t0\nc.exe\t314572800", &files, &bad));
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ("a.pak", files[0].name);
  EXPECT_EQ(7, files[0].size);
  EXPECT_EQ(0, files[1].size);
  EXPECT_EQ("c.exe", files[2].name);
  EXPECT_EQ(314572800, files[2].size);
  // An empty text is valid and clears the list filled by the previous call.
  ASSERT_TRUE(ParseCheckList("", &files, &bad));
  EXPECT_TRUE(files.empty());
}

TEST(CheckList, AMalformedLineMakesTheListInvalidWithItsNumber) {
  const struct {
    const char* text;
    int line;
  } cases[] = {
      {"a\t1\nno tab here\n", 2},
      {"\t5\n", 1},
      {"a\t\n", 1},
      {"a\t-1\n", 1},
      {"a\t12x\n", 1},
      {"a\t1\n\nb\t1234567890123456789\n", 3},  // too many digits for a size
  };
  for (const auto& c : cases) {
    std::vector<ListedFile> files;
    int bad = 0;
    EXPECT_FALSE(ParseCheckList(c.text, &files, &bad)) << c.text;
    EXPECT_EQ(c.line, bad) << c.text;
  }
}

TEST(CheckFiles, CountsPresentFilesAndNamesMissingAndWrongSizedOnes) {
  std::vector<ListedFile> list = {{"a.pak", 10}, {"b.pak", 20}, {"c.pak", 30}, {"d.pak", 0}};
  // a.pak and d.pak match (a zero size counts), b.pak is absent and c.pak is one byte off, so ok
  // is 2 of 4.
  FileCheckResult r = CheckFiles(list, Folder({{"a.pak", 10}, {"c.pak", 31}, {"d.pak", 0}}));
  EXPECT_EQ(4, r.listed);
  EXPECT_EQ(2, r.ok);
  EXPECT_EQ(std::vector<std::string>{"b.pak"}, r.missing);
  EXPECT_EQ(std::vector<std::string>{"c.pak"}, r.wrongSize);
  EXPECT_FALSE(r.AllPresent());
  EXPECT_TRUE(CheckFiles({{"a.pak", 10}}, Folder({{"a.pak", 10}})).AllPresent());
  EXPECT_FALSE(CheckFiles({}, Folder({})).AllPresent()) << "an empty list proves nothing";
}

TEST(CheckFiles, NamesThatLeaveTheFolderAreNeverLookedUp) {
  std::vector<std::string> asked;
  // A parent reference, a forward slash and a drive-relative name are rejected before any lookup
  // and counted as missing; only ok.pak reaches the folder.
  std::vector<ListedFile> list = {{"..\\x", 1}, {"a/b", 1}, {"C:x", 1}, {"..", 1}, {"ok.pak", 1}};
  FileCheckResult r = CheckFiles(list, Folder({{"ok.pak", 1}}, &asked));
  EXPECT_EQ(std::vector<std::string>{"ok.pak"}, asked);
  EXPECT_EQ(1, r.ok);
  EXPECT_EQ(4u, r.missing.size());
}

TEST(StartRecord, StatesTheListAndTheOutcome) {
  auto folder = Folder({{"a.pak", 1}, {"b.pak", 5}});
  std::string list = "a.pak\t1\r\nb.pak\t2\r\nc.pak\t3\r\n";
  // a.pak matches, b.pak has 5 bytes where 2 are listed, and c.pak is absent, giving ok=1,
  // wrong=b.pak and missing=c.pak.
  EXPECT_EQ("started\tZ:\\d\\Setup.exe\tlist=ok\tlisted=3\tok=1\tmissing=c.pak\twrong=b.pak",
            FormatStartRecord("Z:\\d\\Setup.exe", CheckDownload(&list, folder)));
  EXPECT_EQ("started\tS.exe\tlist=absent\tlisted=0\tok=0\tmissing=\twrong=",
            FormatStartRecord("S.exe", CheckDownload(nullptr, folder)));
  std::string bad = "a.pak\t1\r\nb.pak\r\n";
  EXPECT_EQ("started\tS.exe\tlist=bad:2\tlisted=0\tok=0\tmissing=\twrong=",
            FormatStartRecord("S.exe", CheckDownload(&bad, folder)));
}

}  // namespace
