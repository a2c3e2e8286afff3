// The engine's pure rules: byte ranges and their split into segments, the journal's
// format and what makes it untrusted, the response heads it reads, the file lists it
// accepts, its command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/byte_ranges.h"
#include "engine/engine_config.h"
#include "engine/http_head.h"
#include "engine/job_files.h"
#include "engine/resume_journal.h"

namespace {

// Prints the ranges as "start-end " with a trailing space, and "" for none. Ends are exclusive, so
// Add(10, 20) covers bytes 10 to 19.
std::string Text(const std::vector<ByteRange>& ranges) {
  std::string s;
  for (const ByteRange& r : ranges) s += std::to_string(r.start) + "-" + std::to_string(r.end) + " ";
  return s;
}

TEST(ByteRanges, AddedRangesMergeAndTheMissingOnesAreTheRest) {
  CRangeSet set;
  set.Add(10, 20);
  set.Add(30, 40);
  set.Add(20, 25);  // touches: merges
  set.Add(35, 50);  // overlaps: merges
  set.Add(5, 5);    // empty: ignored
  EXPECT_EQ("10-25 30-50 ", Text(set.Ranges()));
  // Worked: 10-25 covers 15 bytes and 30-50 covers 20, 35 in all.
  EXPECT_EQ(35, set.Covered());
  // The gaps up to 60 include the tail 50-60 beyond the last range.
  EXPECT_EQ("0-10 25-30 50-60 ", Text(set.Missing(60)));
  // Gaps are clipped to the limit: only 0-10 lies below 10.
  EXPECT_EQ("0-10 ", Text(set.Missing(10)));
  set.Add(0, 100);
  // A range reaching past the limit leaves nothing missing.
  EXPECT_EQ("", Text(set.Missing(60)));
}

TEST(ByteRanges, SplitKeepsSegmentsAboveTheMinimumAndCoversEverything) {
  struct Case {
    std::vector<ByteRange> ranges;
    uint32_t count;
    int64_t minimum;
    std::string expected;
  } cases[] = {
      {{{0, 1000}}, 4, 100, "0-250 250-500 500-750 750-1000 "},
      {{{0, 1000}}, 4, 400, "0-500 500-1000 "},
      {{{0, 300}}, 4, 400, "0-300 "},  // shorter than the minimum: whole
      {{{0, 100}, {500, 1300}}, 4, 200, "0-100 500-766 766-1033 1033-1300 "},
      {{}, 4, 100, ""},
  };
  // Worked for the fourth case: the 100-byte range is below the minimum and stays whole. The 800
  // bytes take the other three segments, cut at 500 + 800/3 = 766 and 500 + 1600/3 = 1033, both
  // rounded down.
  for (const Case& c : cases) EXPECT_EQ(c.expected, Text(SplitRanges(c.ranges, c.count, c.minimum))) << c.expected;
}

TEST(ResumeJournalFormat, ReadsBackWhatItWrites) {
  ResumeJournal journal;
  // 5000000000 is above 2^32, so the format must keep 64-bit sizes and offsets.
  journal.size = 5000000000LL;
  journal.etag = "\"abc\"";
  journal.lastModified = "Sat, 12 Dec 2026 10:00:00 GMT";
  journal.done.Add(0, 100);
  journal.done.Add(4000000000LL, 4500000000LL);
  ResumeJournal back;
  ASSERT_TRUE(DecodeJournal(EncodeJournal(journal), &back));
  EXPECT_EQ(journal.size, back.size);
  EXPECT_EQ(journal.etag, back.etag);
  EXPECT_EQ(journal.lastModified, back.lastModified);
  EXPECT_EQ(Text(journal.done.Ranges()), Text(back.done.Ranges()));
  // A journal matches only when the size, the ETag and the Last-Modified value are all equal.
  EXPECT_TRUE(JournalMatches(back, journal.size, "\"abc\"", journal.lastModified));
  EXPECT_FALSE(JournalMatches(back, journal.size + 1, "\"abc\"", journal.lastModified)) << "another size";
  EXPECT_FALSE(JournalMatches(back, journal.size, "\"abd\"", journal.lastModified)) << "another ETag";
  EXPECT_FALSE(JournalMatches(back, journal.size, "\"abc\"", "")) << "a validator gone";
}

TEST(ResumeJournalFormat, AnythingButAWholeConsistentJournalIsRefused) {
  // A valid head: version line, size, and empty etag and modified fields. Ranges and an "end" line
  // follow it.
  const std::string head = "QZTJ 1\nsize 1000\netag \nmodified \n";
  ResumeJournal out;
  ASSERT_TRUE(DecodeJournal(head + "range 0 10\nrange 20 30\nend\n", &out));
  // Each of these inputs must be refused whole: no partial or reordered journal is accepted.
  for (const std::string& bad : {
           head + "range 0 10\n",                   // cut before its end
           head + "range 0 2000\nend\n",             // beyond the size
           head + "range 20 30\nrange 0 10\nend\n",  // out of order
           head + "range 10 10\nend\n",              // empty
           head + "range -5 10\nend\n",              // negative
           head + "range 0 10\nend\nrange 20 30\n",  // more after the end
           std::string("QZTJ 2\nsize 1\netag \nmodified \nend\n"),
           std::string(""),
       })
    EXPECT_FALSE(DecodeJournal(bad, &out)) << bad;
}

TEST(HttpHeads, TheFieldsTheEngineUses) {
  HttpHead head;
  ASSERT_TRUE(ParseHttpHead(
      "HTTP/1.1 206 Partial Content\r\ncontent-length: 100\r\nContent-Range: bytes 100-199/1000\r\n"
      "ETag: \"x\"\r\nLast-Modified: Mon\r\nConnection: close\r\n",
      &head));
  EXPECT_EQ(206, head.status);
  EXPECT_EQ(100, head.contentLength);
  // Content-Range "bytes 100-199/1000" gives the first byte 100 and the total 1000.
  EXPECT_EQ(100, head.range.first);
  EXPECT_EQ(1000, head.range.total);
  EXPECT_EQ("\"x\"", head.etag);
  EXPECT_EQ("Mon", head.lastModified);
  // "Connection: close" clears keepAlive. Without that header HTTP/1.1 keeps the connection, as
  // the redirect head shows.
  EXPECT_FALSE(head.keepAlive);
  ASSERT_TRUE(ParseHttpHead("HTTP/1.1 302 Found\r\nLocation:  /b  \r\n", &head));
  // The Location value is trimmed of spaces on both sides.
  EXPECT_EQ("/b", head.location);
  EXPECT_TRUE(head.keepAlive);
  // -1 when no Content-Length is sent.
  EXPECT_EQ(-1, head.contentLength);
  ASSERT_TRUE(ParseHttpHead("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", &head));
  EXPECT_TRUE(head.chunked);
  // A negative length makes the whole head invalid, and so does a status line that is not HTTP.
  EXPECT_FALSE(ParseHttpHead("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n", &head));
  EXPECT_FALSE(ParseHttpHead("ICY 200 OK\r\n", &head));
}

TEST(HttpHeads, RequestsAndRedirects) {
  nwParsedUrl url{"127.0.0.1", 8080, "/a%20b/c.bin"};
  // The Range end is inclusive: 10-19 asks for 10 bytes.
  EXPECT_EQ("GET /a%20b/c.bin HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: QZTDownloadV32\r\nAccept: */*\r\n"
            "Range: bytes=10-19\r\nConnection: keep-alive\r\n\r\n",
            BuildHttpGet(url, 10, 19));
  // An end of -1 asks for everything from the start byte on, and a start of -1 sends no Range at
  // all.
  EXPECT_NE(std::string::npos, BuildHttpGet(url, 10, -1).find("Range: bytes=10-\r\n"));
  EXPECT_EQ(std::string::npos, BuildHttpGet(url, -1, -1).find("Range"));
  // A path starting with '/' keeps the scheme, host and port. An absolute URL replaces the whole
  // address. A bare relative name resolves to "".
  EXPECT_EQ("http://h:81/x", ResolveLocation("http://h:81/a/b", "/x"));
  EXPECT_EQ("http://other/y", ResolveLocation("http://h/a", "http://other/y"));
  EXPECT_EQ("", ResolveLocation("http://h/a", "relative"));
}

nwEngineFileRecord Record(const std::string& folder, const std::string& name, const std::string& urls) {
  // Size -1, the unknown size the engine learns by itself.
  return {{0, 0}, -1, folder, name, urls};
}

TEST(JobFiles, ListsThatStayInsideTheirFoldersAreTaken) {
  nwEngineFileListRecord list{1, "j", {Record("C:/Games/Q", "a.bin", "http://127.0.0.1:1/a|http://127.0.0.1:2/a")}};
  std::vector<EngineJobFile> files;
  std::string error;
  ASSERT_TRUE(PrepareJobFiles(list, &files, &error)) << error;
  // Forward slashes become backslashes, and a separator is added between folder and name.
  EXPECT_EQ("C:\\Games\\Q\\a.bin", files[0].path);
  // The URLs are split on '|' into one mirror each.
  EXPECT_EQ(2u, files[0].mirrors.size());

  const std::string url = "http://127.0.0.1:1/a";
  struct Case {
    const char* what;
    std::vector<nwEngineFileRecord> files;
  } bad[] = {
      {"no files", {}},
      {"parent step in the name", {Record("C:\\g\\", "..", url)}},
      {"separator in the name", {Record("C:\\g\\", "x\\y", url)}},
      {"relative folder", {Record("g\\", "a", url)}},
      {"parent step in the folder", {Record("C:\\g\\..\\..\\", "a", url)}},
      {"device-like folder", {Record("\\\\?\\C:\\", "a", url)}},
      {"no URL", {Record("C:\\g\\", "a", "")}},
      {"URL without host", {Record("C:\\g\\", "a", "http:///a")}},
      {"another scheme", {Record("C:\\g\\", "a", "file://c:/a")}},
      {"one path twice", {Record("C:\\g\\", "a", url), Record("c:\\G", "A", url)}},
      {"too long a path", {Record("C:\\" + std::string(240, 'd') + "\\", "aaaaaaaaaaaa", url)}},
  };
  for (const Case& c : bad) {
    list.files = c.files;
    EXPECT_FALSE(PrepareJobFiles(list, &files, &error)) << c.what;
  }
}

TEST(EngineArgs, KnownOptionsInRangeOnly) {
  EngineConfig config;
  std::string error;
  ASSERT_TRUE(ParseEngineArgs({"--port=40000", "--connections=8", "--min-segment=1048576"}, &config, &error));
  EXPECT_EQ(40000, config.port);
  EXPECT_EQ(8u, config.connections);
  EXPECT_EQ(1048576, config.minSegment);
  // Refused: zero, a port above 65535, a missing value, an unknown option, no dashes, trailing
  // characters and a longer name sharing the prefix.
  for (const char* bad : {"--port=0", "--port=70000", "--connections=0", "--port", "--nothing=1", "port=1", "--port=1x",
                          "--portx=5"}) {
    EngineConfig c;
    EXPECT_FALSE(ParseEngineArgs({bad}, &c, &error)) << bad;
  }
}

}  // namespace
