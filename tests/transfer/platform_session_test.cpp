/*
 * Tests CPlatFormSession, which downloads a job's files one after another into a local folder,
 * along with the helpers it relies on: SplitMirrors, CMirrorAttempts, IsSafeLocalFileName and
 * ParseContentRange. For each file the session tries the URLs of a "|"-separated mirror list. It
 * asks with a Range header for whatever is not yet on disk. The status of the answer decides
 * whether the body is appended, the file is rewritten, the file counts as complete, or the request
 * counts as a failed attempt. A mirror gets three requests before the next one is tried, and when
 * all are used up the session fails with the last URL tried. The listener records events as text
 * so tests can compare their order.
 */
#include <gtest/gtest.h>

#include "netcore/qos.h"
#include "tests/transfer/session_fixture.h"
#include "transfer/download_rules.h"
#include "transfer/platform_session.h"

namespace {

struct SessionListener : IPlatFormSessionEventListener {
  std::vector<std::string> events;
  std::string failedUrl;
  int progress = 0;
  void OnAllFilesDone(void*) override { events.push_back("all done"); }
  void OnSessionFailed(void*, const char* url) override {
    events.push_back("failed");
    failedUrl = url;
  }
  void OnFileDone(void*, const SessionFileEntry* e) override { events.push_back("done " + e->fileName); }
  void OnProgress(void*) override { ++progress; }
  void OnFileOpened(const char* path, void*) override {
    std::string p = path;
    // Only the part after the last backslash is kept, so the expected events do not depend on the
    // temporary folder.
    events.push_back("opened " + p.substr(p.rfind('\\') + 1));
  }
  void OnSessionError(void*, int code, const char*) override { events.push_back("error " + std::to_string(code)); }
  bool Over() const {
    // Errors and file events keep the pump running. Only an "all done" or "failed" as the latest
    // event ends a run.
    return !events.empty() && (events.back() == "all done" || events.back() == "failed");
  }
  int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

class PlatformSessionTest : public SessionTest {
 protected:
  void Run(CPlatFormSession& session, const std::vector<JobFileEntry>& files, unsigned timeoutMs = 10000) {
    session.Start(files);
    ASSERT_TRUE(net_.PumpUntil([&] { return listener_.Over(); }, timeoutMs));
  }
  SessionListener listener_;
};

std::string Range(const std::string& request) {
  size_t at = request.find("Range: ");
  // Returns the header's value, or an empty string when the request carries no Range header.
  return at == std::string::npos ? std::string() : request.substr(at + 7, request.find("\r\n", at) - at - 7);
}

TEST_F(PlatformSessionTest, ThreeFilesOneAfterTheOther) {
  ScriptedServer server;
  const std::string bodies[] = {std::string(5000, 'a'), "bb", std::string(70000, 'c')};
  for (const std::string& body : bodies)
    server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", body), 1500, 5), Peer::Stall()});
  CPlatFormSession session(&listener_, nullptr);
  Run(session, Files({Url(server, "/x/a.bin"), Url(server, "/b.bin"), Url(server, "/c.bin")}));
  // Each file is opened and finished before the next one is opened, so files never overlap.
  EXPECT_EQ((std::vector<std::string>{"opened a.bin", "done a.bin", "opened b.bin", "done b.bin", "opened c.bin",
                                      "done c.bin", "all done"}),
            listener_.events);
  EXPECT_EQ(bodies[0], ReadFile("a.bin"));
  EXPECT_EQ(bodies[1], ReadFile("b.bin"));
  EXPECT_EQ(bodies[2], ReadFile("c.bin"));
  // A file with nothing on disk is asked for from byte 0.
  EXPECT_EQ("bytes=0-", Range(server.Received(0)));
  // 5000 + 2 + 70000 = 75002 bytes over the whole session.
  EXPECT_EQ(75002, session.SessionBytes());
  EXPECT_GE(listener_.progress, 3);
  // Once everything is done, no entry is current any more.
  EXPECT_EQ(nullptr, session.CurrentEntry());
}

TEST_F(PlatformSessionTest, MirrorsGetThreeRequestsEachThenTheSessionFails) {
  ScriptedServer a, b;
  for (int i = 0; i < 3; ++i) {
    a.AddConnection({Peer::ReadRequest(), Peer::Close()});
    b.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("500 Oops", "")), Peer::Stall()});
  }
  CPlatFormSession session(&listener_, nullptr);
  std::string second = Url(b, "/f.bin");
  // The empty pieces of the list are skipped, leaving mirrors a and b. A closes without answering
  // and b answers 500, and both count as failed attempts. The failure names b, the last URL tried.
  Run(session, Files({"|" + Url(a, "/f.bin") + "||" + second}));
  EXPECT_EQ(3, a.Accepted());
  EXPECT_EQ(3, b.Accepted());
  EXPECT_EQ("failed", listener_.events.back());
  EXPECT_EQ(second, listener_.failedUrl);
}

TEST_F(PlatformSessionTest, RedirectResetsAttemptsAndAMissingTargetFails) {
  ScriptedServer target, origin;
  target.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", "moved")), Peer::Stall()});
  origin.AddConnection({Peer::ReadRequest(), Peer::Close()});
  origin.AddConnection({Peer::ReadRequest(), Peer::Close()});
  // Two silent closes use two of origin's three attempts. The 302 on the third then sends the
  // session to the target, which gets a fresh count and answers at once.
  origin.AddConnection({Peer::ReadRequest(),
                        Peer::Send(HttpAnswer("302 Found", "", "Location: " + Url(target, "/real.bin") + "\r\n")),
                        Peer::Stall()});
  CPlatFormSession session(&listener_, nullptr);
  Run(session, Files({Url(origin, "/f.bin")}));
  EXPECT_EQ("all done", listener_.events.back());
  // The body from the target is saved under the name from the original URL.
  EXPECT_EQ("moved", ReadFile("f.bin"));
  EXPECT_EQ(0u, target.Received(0).find("GET /real.bin HTTP/1.1\r\n"));

  ScriptedServer bare;
  // A 303 with no Location header fails the session after one connection, with no further attempt.
  bare.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("303 See Other", "")), Peer::Stall()});
  listener_ = SessionListener();
  CPlatFormSession failing(&listener_, nullptr);
  std::string url = Url(bare, "/g.bin");
  Run(failing, Files({url}));
  EXPECT_EQ("failed", listener_.events.back());
  EXPECT_EQ(url, listener_.failedUrl);
  EXPECT_EQ(1, bare.Accepted());
}

TEST_F(PlatformSessionTest, ResumesAHalfWrittenFileWith206) {
  WriteFile("r.bin", "0123456789");
  ScriptedServer server;
  server.AddConnection({Peer::ReadRequest(),
                        Peer::Send(HttpAnswer("206 Partial Content", "abcdef", "Content-Range: bytes 10-15/16\r\n")),
                        Peer::Stall()});
  CPlatFormSession session(&listener_, nullptr);
  // 10 bytes are on disk, so the request asks from byte 10 and the 206 body is appended.
  // SessionBytes counts the whole 16-byte file, while the entry's received counts only the 6 new
  // bytes.
  Run(session, Files({Url(server, "/r.bin")}));
  EXPECT_EQ("bytes=10-", Range(server.Received(0)));
  EXPECT_EQ("0123456789abcdef", ReadFile("r.bin"));
  EXPECT_EQ("all done", listener_.events.back());
  EXPECT_EQ(16, session.SessionBytes());
  EXPECT_EQ(6, session.Entries()[0].received);
}

TEST_F(PlatformSessionTest, A200ToARangedRequestRewritesTheFileFromItsStart) {
  WriteFile("w.bin", "stale-stale");
  ScriptedServer server;
  server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", "fresh")), Peer::Stall()});
  CPlatFormSession session(&listener_, nullptr);
  // The 11 stale bytes lead to a request from byte 11. A 200 carries the whole file, so the file
  // is truncated and written again, and only its 5 bytes count.
  Run(session, Files({Url(server, "/w.bin")}));
  EXPECT_EQ("bytes=11-", Range(server.Received(0)));
  EXPECT_EQ("fresh", ReadFile("w.bin"));
  EXPECT_EQ(5, session.SessionBytes());
}

TEST_F(PlatformSessionTest, A416CompletesOnlyAWholeFile) {
  WriteFile("done.bin", "complete!");
  WriteFile("short.bin", "half");
  ScriptedServer server;
  // done.bin holds 9 bytes, and this 416's Content-Range reports a total of 9, so the file counts
  // as complete and is not touched.
  server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("416 Range Not Satisfiable", "", "Content-Range: bytes */9\r\n")),
                        Peer::Stall()});
  // short.bin holds 4 of an expected 10 bytes, so a 416 with no Content-Range does not complete
  // it. The session asks again from byte 0 and gets the whole file.
  server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("416 Range Not Satisfiable", "")), Peer::Stall()});
  server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", "whole file")), Peer::Stall()});
  CPlatFormSession session(&listener_, nullptr);
  session.SetExpectedSize(PathOf("short.bin"), 10);
  Run(session, Files({Url(server, "/done.bin"), Url(server, "/short.bin")}));
  EXPECT_EQ("complete!", ReadFile("done.bin")) << "nothing written";
  EXPECT_EQ("whole file", ReadFile("short.bin")) << "a short file is fetched again";
  EXPECT_EQ("bytes=4-", Range(server.Received(1)));
  EXPECT_EQ("bytes=0-", Range(server.Received(2)));
  EXPECT_EQ(2, listener_.Count("done done.bin") + listener_.Count("done short.bin"));
}

TEST_F(PlatformSessionTest, ALocalFileLongerThanTheServersStartsAgain) {
  WriteFile("long.bin", std::string(50, 'L'));
  ScriptedServer server;
  server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", "tiny")), Peer::Stall()});
  CPlatFormSession session(&listener_, nullptr);
  // The 50 bytes on disk exceed the expected 4, so the file cannot be a prefix. It is asked for
  // from byte 0 and replaced.
  session.SetExpectedSize(PathOf("long.bin"), 4);
  Run(session, Files({Url(server, "/long.bin")}));
  EXPECT_EQ("bytes=0-", Range(server.Received(0)));
  EXPECT_EQ("tiny", ReadFile("long.bin"));
}

TEST_F(PlatformSessionTest, AFileTheEngineLeftInSegmentsStartsAgain) {
  // The engine's two segments with a gap of zeros between them, and its journal.
  WriteFile("seg.bin", std::string("abc") + std::string(3, '\0') + "ghij");
  WriteFile("seg.bin.qztj", "journal");
  ScriptedServer server;
  server.AddConnection({Peer::ReadRequest(),
                        Peer::Send(HttpAnswer("206 Partial Content", "abcdefghijklmnop", "Content-Range: bytes 0-15/16\r\n")),
                        Peer::Stall()});
  CPlatFormSession session(&listener_, nullptr);
  // The file on disk is 10 bytes of an expected 16, but with the journal beside it the session
  // does not resume. It fetches from byte 0, overwrites the file and deletes the journal.
  session.SetExpectedSize(PathOf("seg.bin"), 16);
  Run(session, Files({Url(server, "/seg.bin")}));
  EXPECT_EQ("bytes=0-", Range(server.Received(0))) << "the bytes on disk are no prefix";
  EXPECT_EQ("abcdefghijklmnop", ReadFile("seg.bin"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(PathOf("seg.bin.qztj").c_str())) << "no stale journal left";
}

TEST_F(PlatformSessionTest, A200WithoutLengthNeverCompletesAndCountsAsFailedAttempts) {
  ScriptedServer server;
  for (int i = 0; i < 3; ++i)
    server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswerWithoutLength("200 OK", "body")), Peer::Close()});
  CPlatFormSession session(&listener_, nullptr);
  Run(session, Files({Url(server, "/n.bin")}));
  EXPECT_EQ(3, server.Accepted());
  EXPECT_EQ("failed", listener_.events.back());
  EXPECT_EQ(0, listener_.Count("done n.bin"));
  // The 4 bytes are appended each time: 3 × 4 = 12 received. The second request resumes from byte
  // 4.
  EXPECT_EQ(12, session.Entries()[0].received) << "every attempt's bytes count";
  EXPECT_EQ("bytes=4-", Range(server.Received(1)));
}

// Wine shows the Unix file system as drive Z:, and /dev/full refuses every write with
// "disk full": a real failing disk without filling one.
TEST_F(PlatformSessionTest, AFullDiskFailsEveryAttemptAndTheFileIsNeverDone) {
  ScriptedServer server;
  for (int i = 0; i < 3; ++i)
    server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", std::string(3000, 'q')), 1000, 30),
                          Peer::Stall()});
  std::vector<JobFileEntry> files = Files({Url(server, "/full")});
  // Every write into this folder fails, so each attempt ends at its first write, with one error
  // event and nothing counted as received.
  files[0].folder = "Z:\\dev\\";
  CPlatFormSession session(&listener_, nullptr);
  Run(session, files);
  EXPECT_EQ(3, listener_.Count("error 513")) << "once per attempt: a failed write ends the attempt";
  EXPECT_EQ(0, listener_.Count("done full"));
  EXPECT_EQ("failed", listener_.events.back());
  EXPECT_EQ(0, session.Entries()[0].received);
}

TEST(Mirrors, SplitSkipsEmptyPieces) {
  // Empty pieces, including a trailing one and a list made only of separators, are dropped.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), SplitMirrors("a||b|"));
  EXPECT_EQ(std::vector<std::string>{}, SplitMirrors("|||"));
  EXPECT_EQ(std::vector<std::string>{"x"}, SplitMirrors("x"));
}

// The URLs a session tries, request by request, until NextAttempt gives up.
std::vector<std::string> Tried(CMirrorAttempts& attempts, int redirectAfter = -1, const char* target = "") {
  std::vector<std::string> urls;
  // Each pass counts a request, records its URL and may redirect after request redirectAfter. The
  // loop stops when NextAttempt returns false, or after 20 passes at most.
  for (int i = 0; i < 20; ++i) {
    attempts.CountRequest();
    urls.push_back(attempts.Url());
    if (i == redirectAfter) attempts.Redirect(target);
    if (!attempts.NextAttempt()) break;
  }
  return urls;
}

TEST(Mirrors, ThreeRequestsPerMirrorThenTheNext) {
  CMirrorAttempts attempts;
  attempts.Load("a||b");
  EXPECT_EQ((std::vector<std::string>{"a", "a", "a", "b", "b", "b"}), Tried(attempts));
  EXPECT_EQ("b", attempts.Url()) << "the last URL tried stays for the failure text";
  attempts.Load("");
  // An empty list still yields three attempts at an empty URL.
  EXPECT_EQ((std::vector<std::string>{"", "", ""}), Tried(attempts));
}

TEST(Mirrors, ARedirectTargetGetsAFreshCountThenTheNextMirrorFollows) {
  CMirrorAttempts attempts;
  attempts.Load("a|b");
  // Redirecting after a's second request gives r three fresh requests. After r, b is tried, and
  // a's third request is never made.
  EXPECT_EQ((std::vector<std::string>{"a", "a", "r", "r", "r", "b", "b", "b"}), Tried(attempts, 1, "r"));
}

TEST(Mirrors, ARedirectLoopEndsEachMirrorAfterFiveHops) {
  CMirrorAttempts attempts;
  attempts.Load("a|b");
  std::vector<std::string> urls;
  for (int i = 0; i < 40; ++i) {  // every answer redirects back to the URL asked for
    attempts.CountRequest();
    urls.push_back(attempts.Url());
    // Redirect keeps accepting hops up to a limit. Here each mirror gets its first request plus
    // five redirects, six in all. Once the redirect is refused, NextAttempt moves on to the next
    // mirror, and after b it gives up.
    if (attempts.Redirect(attempts.Url())) continue;
    if (!attempts.NextAttempt()) break;
  }
  EXPECT_EQ((std::vector<std::string>{"a", "a", "a", "a", "a", "a", "b", "b", "b", "b", "b", "b"}), urls);
}

TEST(LocalNames, OnlyNamesInsideTheFolderAreSafe) {
  // The rejected names are empty or dot-only names, path separators, a drive colon and a control
  // character. Leading dots, non-ASCII letters and spaces are accepted.
  for (const char* bad : {"", ".", "..", "a\\b", "c:x", "a/b", "bad\x01name"}) EXPECT_FALSE(IsSafeLocalFileName(bad)) << bad;
  for (const char* good : {"game.exe", "...x", "설치.exe", "a b.bin"}) EXPECT_TRUE(IsSafeLocalFileName(good)) << good;
}

TEST(ContentRangeHeader, PartsThatArePresent) {
  // Any part that is missing or given as "*" comes back as -1.
  EXPECT_EQ(10, ParseContentRange("bytes 10-15/16").first);
  EXPECT_EQ(16, ParseContentRange("bytes 10-15/16").total);
  EXPECT_EQ(-1, ParseContentRange("bytes */9").first);
  EXPECT_EQ(9, ParseContentRange("bytes */9").total);
  EXPECT_EQ(-1, ParseContentRange("bytes 0-1/*").total);
  EXPECT_EQ(-1, ParseContentRange("").first);
}

TEST(ContentRangeHeader, APartThatIsNoCountIsAbsent) {
  const struct {
    const char* value;
    int64_t first;
    int64_t total;
  } cases[] = {
      {"bytes 1190/-901000", 1190, -1},
      {"bytes -5-10/20", -1, 20},
      {"bytes +5-10/+20", -1, -1},
      {"bytes 0-1/ 7", 0, -1},
      {"bytes 0-1/99999999999999999999", 0, -1},
      {"bytes 0-1/999999999999999999", 0, 999999999999999999},
  };
  // A sign, a leading space, a negative total or a count too large for int64 makes that part count
  // as absent. 18 nines still fits in int64, but 20 nines does not.
  for (const auto& c : cases) {
    EXPECT_EQ(c.first, ParseContentRange(c.value).first) << c.value;
    EXPECT_EQ(c.total, ParseContentRange(c.value).total) << c.value;
  }
}

}  // namespace
