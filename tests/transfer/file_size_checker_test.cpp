/*
 * Tests CFileSizeChecker, which adds up the sizes of a job's files and weighs the sum against free
 * disk space. The free space comes from a probe that the fixture swaps for FreeSpace. Entries that
 * already have a size are summed directly. The rest are fetched with a whole-file GET, five at a
 * time at most, and the length of each body is taken as that file's size. The listener records
 * either one done call with its SizeTotals or failures with a code and a URL. The fixture sets
 * g_free back to 2^40 and installs the probe in its constructor, and its destructor removes the
 * probe again.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/transfer/session_fixture.h"
#include "transfer/disk_space.h"
#include "transfer/file_size_checker.h"

namespace {

// The value FreeSpace returns. A test may lower it, and each new fixture resets it.
uint64_t g_free = 1ull << 40;
uint64_t FreeSpace(const std::string&) { return g_free; }

struct CheckerListener : ICheckerEventListener {
  int done = 0;
  SizeTotals totals{};
  std::vector<std::pair<int, std::string>> failures;
  void OnSizeCheckDone(void*, const SizeTotals* t) override {
    ++done;
    totals = *t;
  }
  void OnSizeCheckFailed(void*, int code, const char* url) override { failures.emplace_back(code, url); }
  bool Over() const { return done > 0 || !failures.empty(); }
};

class SizeCheckTest : public SessionTest {
 protected:
  SizeCheckTest() {
    g_free = 1ull << 40;
    SetFreeSpaceProbe(FreeSpace);
  }
  ~SizeCheckTest() override { SetFreeSpaceProbe(nullptr); }
  // Because the ASSERT sits inside a helper, a timed-out pump only leaves this helper, and the
  // calling test goes on to its own checks.
  void Run(CFileSizeChecker& checker, const std::vector<JobFileEntry>& files) {
    checker.Check(files);
    ASSERT_TRUE(net_.PumpUntil([&] { return listener_.Over(); }, 10000));
  }
  CheckerListener listener_;
};

TEST_F(SizeCheckTest, KnownSizesAreSummedWithoutAnyRequest) {
  std::vector<JobFileEntry> files = Files({"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"});
  files[0].size = 100;
  files[1].size = 23;
  // bytesReceived is summed on its own, so the totals come to 100+23 = 123 bytes of size and 5
  // bytes received.
  files[1].bytesReceived = 5;
  CFileSizeChecker checker(&listener_, nullptr);
  checker.Check(files);
  // Port 1 is never contacted: with every size known, the outcome arrives before Check returns.
  ASSERT_EQ(1, listener_.done) << "reported from inside Check";
  EXPECT_EQ(123, listener_.totals.totalSize);
  EXPECT_EQ(5, listener_.totals.totalReceived);
  EXPECT_EQ(2, listener_.totals.fileCount);
}

TEST_F(SizeCheckTest, TwelveFilesAreProbedFiveAtATime) {
  ScriptedServer server;
  std::vector<std::string> urls;
  for (int i = 1; i <= 12; ++i) {
    // Body i has i bytes. The 100 ms pause keeps five probes open at the same time.
    server.AddConnection({Peer::ReadRequest(), Peer::Pause(100), Peer::Send(HttpAnswer("200 OK", std::string(i, 'x'))),
                          Peer::Stall()});
    urls.push_back(Url(server, "/f" + std::to_string(i)));
  }
  CFileSizeChecker checker(&listener_, nullptr);
  std::vector<JobFileEntry> files = Files(urls);
  // The known size means the last file needs no request. That leaves eleven connections, whose
  // sizes 1..11 add up to 66.
  files.back().size = 1000;  // one known
  checker.Check(files);
  int most = 0;
  ASSERT_TRUE(net_.PumpUntil([&] {
    most = std::max(most, checker.ActiveProbes());
    return listener_.Over();
  }, 15000));
  EXPECT_EQ(5, most);
  ASSERT_EQ(1, listener_.done);
  EXPECT_EQ(66 + 1000, listener_.totals.totalSize);  // 1 + 2 + ... + 11, and the known one
  EXPECT_EQ(12, listener_.totals.fileCount);
  EXPECT_EQ(11, server.Accepted());
  for (int i = 0; i < 11; ++i) {
    // Each request starts with a GET for its path.
    EXPECT_EQ(0u, server.Received(i).find("GET /f")) << i;
    EXPECT_EQ(std::string::npos, server.Received(i).find("Range:")) << "a probe asks for the whole file";
  }
}

TEST_F(SizeCheckTest, FreeSpaceDecidesBetweenSuccessDiskShortAndFailure) {
  struct Case {
    uint64_t free;
    int code;  // 0: success
  } cases[] = {{1001, 0}, {1000, SIZE_CHECK_FAILED}, {999, SIZE_CHECK_DISK_SHORT}};
  for (const Case& c : cases) {
    ScriptedServer server;
    server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", std::string(1000, 'z'))), Peer::Stall()});
    g_free = c.free;
    // A fresh listener for each case, so outcomes from an earlier case are not counted.
    listener_ = CheckerListener();
    CFileSizeChecker checker(&listener_, nullptr);
    Run(checker, Files({Url(server, "/big.bin")}));
    if (c.code == 0) {
      EXPECT_EQ(1, listener_.done) << c.free;
      EXPECT_EQ(1000, listener_.totals.totalSize);
    } else {
      ASSERT_EQ(1u, listener_.failures.size()) << c.free;
      EXPECT_EQ(c.code, listener_.failures[0].first) << c.free;
    }
  }
}

TEST_F(SizeCheckTest, AnswersOtherThanAPositive200FailAtOnce) {
  // A partial answer, a redirect, an empty 200 and a 404 each end the check with
  // SIZE_CHECK_FAILED. No redirect is followed.
  const std::string answers[] = {HttpAnswer("206 Partial Content", "abc"), HttpAnswer("302 Found", "", "Location: http://x/\r\n"),
                                 HttpAnswer("200 OK", ""), HttpAnswer("404 Not Found", "no")};
  for (const std::string& answer : answers) {
    ScriptedServer server;
    server.AddConnection({Peer::ReadRequest(), Peer::Send(answer), Peer::Stall()});
    listener_ = CheckerListener();
    CFileSizeChecker checker(&listener_, nullptr);
    std::string url = Url(server, "/f");
    Run(checker, Files({url}));
    ASSERT_EQ(1u, listener_.failures.size()) << answer;
    EXPECT_EQ(SIZE_CHECK_FAILED, listener_.failures[0].first);
    EXPECT_EQ(url, listener_.failures[0].second);
    EXPECT_EQ(1, server.Accepted()) << "no retry after an answer";
  }
}

TEST_F(SizeCheckTest, TheFirstFailureIsTheOnlyOutcomeForAnOwnerThatKeepsTheChecker) {
  ScriptedServer server;
  // Both files get a 404. The first failure must be the only call the listener gets, and no done
  // call may follow it.
  for (int i = 0; i < 2; ++i) server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("404 Not Found", "no")), Peer::Stall()});
  CFileSizeChecker checker(&listener_, nullptr);
  Run(checker, Files({Url(server, "/a"), Url(server, "/b")}));
  ASSERT_TRUE(net_.PumpUntil([&] { return server.Accepted() == 2; }, 10000));
  net_.PumpFor(500);  // room for the second answer, which must change nothing
  EXPECT_EQ(1u, listener_.failures.size());
  EXPECT_EQ(0, listener_.done);
}

TEST_F(SizeCheckTest, SilentMirrorsAreTriedThreeTimesEachThenTheWholeListFails) {
  ScriptedServer a, b;
  for (int i = 0; i < 3; ++i) {
    // Each connection reads the request and then closes without answering, which counts as one
    // failed try for that mirror.
    a.AddConnection({Peer::ReadRequest(), Peer::Close()});
    b.AddConnection({Peer::ReadRequest(), Peer::Close()});
  }
  std::string list = Url(a, "/f") + "|" + Url(b, "/f");
  CFileSizeChecker checker(&listener_, nullptr);
  Run(checker, Files({list}));
  ASSERT_EQ(1u, listener_.failures.size());
  EXPECT_EQ(SIZE_CHECK_FAILED, listener_.failures[0].first);
  // The failure names the whole mirror list, not the last mirror that was tried.
  EXPECT_EQ(list, listener_.failures[0].second);
  EXPECT_EQ(3, a.Accepted());
  EXPECT_EQ(3, b.Accepted());
}

}  // namespace
