// The launcher's pure pieces: the file list, the progress texts, the folder rules, the
// installer choice, the single-instance rules, the skin folders and the page text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/html_text.h"
#include "launcher/download_folder.h"
#include "launcher/file_list.h"
#include "launcher/folder_rules.h"
#include "launcher/installer_choice.h"
#include "launcher/launcher_app.h"
#include "launcher/progress_text.h"
#include "launcher/skin_package.h"

namespace {

// Passes the bytes with an explicit length, so a NUL inside the text reaches the parser the way it
// would in a downloaded list.
FileList Parse(const std::string& text) {
  return ParseFileList(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int64_t>(text.size()));
}

using Urls = std::vector<std::string>;

TEST(FileListTest, LineEndsBlankLinesAndTheLastLine) {
  const Urls two = {"http://h/a.exe", "http://h/b.bin"};
  EXPECT_EQ(two, Parse("http://h/a.exe\r\nhttp://h/b.bin\r\n").urls);
  EXPECT_EQ(two, Parse("http://h/a.exe\nhttp://h/b.bin\n").urls);
  EXPECT_EQ(two, Parse("http://h/a.exe\r\n\r\n\nhttp://h/b.bin").urls) << "mixed ends, blank lines, no last end";
  EXPECT_EQ(Urls({"http://h/a.exe", "abc"}), Parse("http://h/a.exe\nabc").urls) << "3 bytes after the end: a line";
  EXPECT_EQ(Urls({"http://h/a.exe"}), Parse("http://h/a.exe\nab").urls) << "2 bytes after the end: dropped";
  EXPECT_EQ(Urls({"http://h/x\ry.bin"}), Parse("http://h/x\ry.bin\n").urls) << "a lone CR is part of the line";
  EXPECT_EQ(Urls({"http://h/t.bin"}), Parse(" \t http://h/t.bin \t\r\n").urls) << "trimmed";
  // The length of 20 keeps the NUL and what follows it: 14 bytes of url, the NUL, "junk" and the
  // line end.
  EXPECT_EQ(Urls({"http://h/n.bin"}), Parse(std::string("http://h/n.bin\0junk\n", 20)).urls) << "up to the NUL";
}

TEST(FileListTest, ErrorsStopTheList) {
  const std::string prefix = "http://h/";
  // 9 bytes of prefix, 1010 'x' and the 4 bytes of ".bin" make 1023 bytes; one more 'x' gives the
  // 1024 that is refused.
  const std::string longest = prefix + std::string(1023 - prefix.size() - 4, 'x') + ".bin";
  EXPECT_EQ(FileListError::None, Parse(longest + "\n").error) << "1023 bytes";
  EXPECT_EQ(FileListError::LineTooLong, Parse(longest + "x\n").error) << "1024 bytes";
  EXPECT_EQ(FileListError::Empty, Parse("").error);
  EXPECT_EQ(FileListError::Empty, Parse("\r\n\n\r\n").error);
  // A null buffer with a nonzero length gives Empty instead of being read.
  EXPECT_EQ(FileListError::Empty, ParseFileList(nullptr, 10).error);
  // The lists rejected as BadName have a name that is empty, climbs out, holds a drive, is a
  // device name with or without an extension, ends in a dot, or repeats another name in a
  // different case; the last two show that a '|' inside a line and a line without a slash both
  // pass.
  const struct {
    const char* list;
    FileListError error;
  } names[] = {
      {"   \n", FileListError::BadName},  // a line of blanks becomes an empty entry: no name
      {"http://h/dir/\n", FileListError::BadName},
      {"http://h/a\\..\\..\\evil.exe\n", FileListError::BadName},
      {"http://h/c:evil.exe\n", FileListError::BadName},
      {"http://h/..\n", FileListError::BadName},
      {"http://h/AUX.txt\n", FileListError::BadName},
      {"http://h/lpt1\n", FileListError::BadName},
      {"http://h/trail.\n", FileListError::BadName},
      {"http://h/a/Setup.exe\nhttp://h/b/SETUP.EXE\n", FileListError::BadName},
      {"http://h/a/one.bin|http://m/a/one.bin\nhttp://h/two.bin\n", FileListError::None},
      {"noslash.bin\n", FileListError::None},
  };
  for (const auto& n : names) EXPECT_EQ(n.error, Parse(n.list).error) << n.list;
}

TEST(ProgressTextTest, Sizes) {
  // Units step by 1024: below 1024 the count prints whole as Bytes, and from there with two
  // decimals, so 1536 = 1.5 * 1024 reads "1.50 KB"; 1024 TB has no unit and gives an empty text.
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},       {1023, "1023 Bytes"},           {1024, "1.00 KB"},
      {1536, "1.50 KB"},    {1048576, "1.00 MB"},           {1073741824.0 * 5.25, "5.25 GB"},
      {1099511627776.0, "1.00 TB"}, {1099511627776.0 * 1024, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, FormatSize(c.bytes)) << c.bytes;
}

TEST(ProgressTextTest, Speeds) {
  // Unlike sizes, a negative speed and one of 1024 TB or more both read "0 Bytes/Sec"; 393216 =
  // 384 * 1024 gives "384.00 KB/Sec".
  const struct {
    double speed;
    const char* text;
  } cases[] = {
      {-5, "0 Bytes/Sec"},   {0, "0 Bytes/Sec"},         {1023, "1023 Bytes/Sec"},
      {1024, "1.00 KB/Sec"}, {393216, "384.00 KB/Sec"},  {1048576.0 * 3, "3.00 MB/Sec"},
      {1099511627776.0 * 1024, "0 Bytes/Sec"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, FormatSpeed(c.speed)) << c.speed;
}

TEST(ProgressTextTest, DurationsDropWholeDaysAndStay64Bit) {
  EXPECT_EQ("00:00:59", FormatDuration(59));
  EXPECT_EQ("01:00:00", FormatDuration(3600));
  // 86400 seconds is one whole day, which is dropped and leaves 00:00:00; 90061 below is one day
  // plus 1 h 1 min 1 s.
  EXPECT_EQ("00:00:00", FormatDuration(86400));
  EXPECT_EQ("01:01:01", FormatDuration(86400 + 3600 + 61));
  // 86400 * 30000 + 86399 = 2592086399, which exceeds 2147483647, the largest signed 32-bit value;
  // once the whole days are dropped, 86399 s remain.
  EXPECT_EQ("23:59:59", FormatDuration(86400LL * 30000 + 86399)) << "beyond 32 bits of seconds";
}

TEST(ProgressTextTest, CurrentFile) {
  // The text is "[position/count]" followed by what comes after the url's last '/', and an index
  // past the end gives nothing.
  const Urls urls = {"http://h/dir/setup.exe", "http://h/data.bin", "plain"};
  EXPECT_EQ("[1/3]setup.exe", CurrentFileText(0, urls));
  EXPECT_EQ("[2/3]data.bin", CurrentFileText(1, urls));
  EXPECT_EQ("[3/3]", CurrentFileText(2, urls)) << "no \"/\": no name";
  EXPECT_EQ("", CurrentFileText(3, urls));
}

TEST(FolderRulesTest, PathLength) {
  const Urls shortNames = {"http://h/" + std::string(20, 'n')};
  EXPECT_FALSE(IsFolderPathTooLong(217, shortNames)) << "217 + 32 + 1 = 250";
  EXPECT_TRUE(IsFolderPathTooLong(218, shortNames));
  const Urls longName = {"http://h/" + std::string(40, 'n')};
  // The 40-character name counts in full: 209 + 40 + 1 = 250 still passes and 210 is refused, the
  // same limit of 250 as above.
  EXPECT_FALSE(IsFolderPathTooLong(209, longName));
  EXPECT_TRUE(IsFolderPathTooLong(210, longName));
}

TEST(FolderRulesTest, RefusedFolders) {
  // Given with and without a trailing backslash; the cases show that both forms match.
  RefusedFolders refused{"C:\\users\\Public\\Desktop\\My Computer\\", "C:\\windows",
                         "C:\\Program Files\\Velmor\\QZTDownloader\\"};
  const struct {
    const char* folder;
    bool refused;
  } cases[] = {
      {"C:\\", true},
      {"D:\\", false},
      {"C:\\windows\\", true},
      {"C:\\windows\\system32\\", true},
      {"C:\\windows2\\", false},
      {"C:\\Program Files\\Velmor\\QZTDownloader\\", true},
      {"C:\\Program Files\\Velmor\\QZTDownloader\\games\\", false},
      {"C:\\users\\Public\\Desktop\\My Computer\\", true},
      {"C:\\Download\\Quenthera\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.refused, IsRefusedFolder(c.folder, refused)) << c.folder;
  EXPECT_FALSE(IsRefusedFolder("D:\\x\\", RefusedFolders{})) << "unknown system folders refuse nothing";
}

TEST(FolderRulesTest, DefaultFolderRoomAndBackslash) {
  // Only the drive of the given folder is kept, and "Download\<name>\" is put on it.
  EXPECT_EQ("C:\\Download\\Quenthera\\", DefaultDownloadFolder("C:\\Program Files", "Quenthera"));
  EXPECT_EQ("D:\\Download\\Quenthera\\", DefaultDownloadFolder("D:\\Apps", "Quenthera"));
  EXPECT_EQ("C:\\a\\", WithTrailingBackslash("C:\\a"));
  EXPECT_EQ("C:\\a\\", WithTrailingBackslash("C:\\a\\"));
  EXPECT_FALSE(HasRoomFor(100, 100)) << "exactly as much free as required is not enough";
  EXPECT_TRUE(HasRoomFor(100, 101));
  EXPECT_TRUE(HasRoomFor(0, 0));
  EXPECT_TRUE(HasRoomFor(-1, 0));
}

TEST(FolderRulesTest, AFolderThatDoesNotExistYetStandsForItsNearestExistingParent) {
  char temp[MAX_PATH] = "";
  // GetTempPathA gives the folder with a trailing backslash, so the names below are appended
  // directly.
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = temp;
  const std::string file = folder + "nearest-folder-test.txt";
  // CREATE_ALWAYS also overwrites a file left by an earlier run.
  HANDLE made = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, made) << file;
  CloseHandle(made);
  // A path whose folders do not exist maps to the temp folder; a path that runs through the file
  // maps to the file's folder, since a file is not a folder; an empty or malformed path has no
  // nearest folder.
  const struct {
    std::string path;
    std::string nearest;
  } cases[] = {
      {folder, folder},
      {folder + "no\\such\\folder\\", folder},
      {folder + "no\\such", folder},
      {file + "\\below\\", folder},
      {"", ""},
      {"Q?:\\nowhere\\", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.nearest, NearestExistingFolder(c.path)) << c.path;
  DeleteFileA(file.c_str());

  // As the nonexistent folder's result shows, a folder not made yet still reports free space,
  // while an unusable path reports 0.
  const uint64_t free = FreeBytesAt(folder);
  ASSERT_GT(free, 0u);
  EXPECT_GT(FreeBytesAt(folder + "no\\such\\folder\\"), 0u);
  EXPECT_EQ(0u, FreeBytesAt(""));
  EXPECT_EQ(0u, FreeBytesAt("Q?:\\nowhere\\"));
}

TEST(InstallerChoiceTest, WhichFileIsTheInstaller) {
  // The second argument is the number of files in the list: with one file any path, even an empty
  // one, is the installer; with more, only a path ending in ".exe", in any case.
  EXPECT_TRUE(IsInstallerPath("", 1)) << "a one-file list: whatever it is";
  EXPECT_TRUE(IsInstallerPath("C:\\d\\game.dat", 1));
  EXPECT_TRUE(IsInstallerPath("C:\\d\\Setup.EXE", 2));
  EXPECT_FALSE(IsInstallerPath("C:\\d\\setup.exe.bak", 2));
  EXPECT_FALSE(IsInstallerPath("C:\\d\\noext", 2));
  EXPECT_FALSE(IsInstallerPath("", 2));
}

TEST(InstallerChoiceTest, AFinishedFileIsTheListUrlItsTextStartsWith) {
  const Urls urls = {"http://h/a,b/setup.exe", "http://h/a/setup.exe,v2", "http://h/a", "http://h/data.bin"};
  EXPECT_EQ(0u, FinishedFileIndex("http://h/a,b/setup.exe,C:\\my,folder\\setup.exe", urls));
  EXPECT_EQ(1u, FinishedFileIndex("http://h/a/setup.exe,v2,D:\\g\\setup.exe,v2", urls));
  EXPECT_EQ(2u, FinishedFileIndex("http://h/a,C:\\a", urls));
  EXPECT_EQ(urls.size(), FinishedFileIndex("http://other/x.exe,C:\\x.exe", urls));
  EXPECT_EQ(urls.size(), FinishedFileIndex("http://h/data.bin", urls)) << "no comma, no local path";
}

// Files finish in any order; the installer is the ".exe" that comes last in the list.
TEST(InstallerChoiceTest, TheLastExeOfTheListIsTheInstallerWhateverOrderFilesFinishIn) {
  const std::vector<std::string> paths = {"C:\\g\\patch.ver", "C:\\g\\Game.exe", "C:\\g\\data.pak",
                                          "C:\\g\\Setup.EXE"};
  // {0, 2} finishes no .exe and leaves no installer; {0, 1, 2} gives Game.exe, the last .exe among
  // the files finished so far; offering a file twice changes nothing.
  const struct {
    std::vector<size_t> finishOrder;
    const char* installer;
  } cases[] = {
      {{0, 1, 2, 3}, "C:\\g\\Setup.EXE"},
      {{3, 2, 1, 0}, "C:\\g\\Setup.EXE"},
      {{0, 3, 1, 2}, "C:\\g\\Setup.EXE"},
      {{0, 1, 2}, "C:\\g\\Game.exe"},
      {{0, 2}, ""},
      {{3, 1, 3}, "C:\\g\\Setup.EXE"},
  };
  for (const auto& c : cases) {
    InstallerChoice choice;
    // Offer takes the file's list index, the list length and its local path.
    for (size_t i : c.finishOrder) choice.Offer(i, paths.size(), paths[i]);
    EXPECT_EQ(c.installer, choice.Path()) << "finish order starting with " << c.finishOrder.front();
  }
  InstallerChoice one;
  // With a list length of 1 the .exe rule does not apply.
  one.Offer(0, 1, "C:\\g\\client.zip");
  EXPECT_EQ("C:\\g\\client.zip", one.Path()) << "a one-file list: whatever it is";
}

TEST(SingleInstanceTest, MutexNameAndOutcomes) {
  // The prefix "QZTDownloadV3::" is 15 characters long, so 245 characters of url fill the 260.
  EXPECT_EQ("QZTDownloadV3::http://cdn/list.txt", InstanceMutexName("http://cdn/list.txt"));
  const std::string exact(260 - 15, 'u');
  EXPECT_EQ(260u, InstanceMutexName(exact).size()) << "260 characters are used whole";
  // Urls that differ only after those 260 characters share one mutex name, so their launchers
  // count as the same instance.
  EXPECT_EQ(InstanceMutexName(exact + "tail-one"), InstanceMutexName(exact + "tail-two"));
  EXPECT_FALSE(AnotherInstanceRuns(true, 0));
  EXPECT_TRUE(AnotherInstanceRuns(true, ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(AnotherInstanceRuns(false, ERROR_ACCESS_DENIED)) << "an elevated launcher's mutex";
  EXPECT_FALSE(AnotherInstanceRuns(false, ERROR_INVALID_NAME));
}

TEST(SkinFolderTest, FoldersAndTheirLengthBound) {
  EXPECT_EQ("C:\\temp\\quenthera\\", SkinFolder("C:\\temp\\", "quenthera"));
  // An empty name falls back to a fixed folder name.
  EXPECT_EQ("C:\\temp\\velmor\\", SkinFolder("C:\\temp\\", ""));
  EXPECT_EQ("C:\\temp\\quenthera\\3\\", FallbackSkinFolder("C:\\temp\\quenthera\\", 3));
  // A base of 3 + 240 + 1 = 244 characters plus a 19-character name is too long and gives an empty
  // folder; an empty base gives no fallback folder either.
  const std::string deep = "C:\\" + std::string(240, 't') + "\\";
  EXPECT_EQ("", SkinFolder(deep, "quenthera" + std::string(10, 'k'))) << "over-long: no folder";
  EXPECT_EQ("", FallbackSkinFolder("", 0));
}

TEST(HtmlTextTest, ThePageTextWithoutMarkup) {
  const std::string page =
      "<html><head><title>T</title><style>p{}</style></head><body id=\"body\"><h1>Terms</h1>"
      "<p>1. One &amp; two\n  lines.</p><!-- <button>Button1</button> --><p>2. &lt;b&gt;</p></body></html>";
  // Head, title, style and the comment leave no text; each heading or paragraph but the last is
  // followed by a blank line (CR LF twice), entities are decoded, and the newline with its indent
  // inside a paragraph collapses to one space.
  EXPECT_EQ("Terms\r\n\r\n1. One & two lines.\r\n\r\n2. <b>", HtmlToPlainText(page));
}

}  // namespace
