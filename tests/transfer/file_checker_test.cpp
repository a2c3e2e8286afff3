/*
 * Drives CFileChecker against scripted HTTP servers, with a listener that records its done, failed
 * and aborted calls. Each URL may be a "|"-separated list of mirrors. Run starts probes that
 * net_.PumpUntil then advances, and a check ends with one outcome for the listener. The tests
 * cover how many probes run at once, that a later mirror is left alone while the first one
 * answers, failure after repeated bad answers, and the retry of an empty answer.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/transfer/session_fixture.h"
#include "transfer/file_checker.h"

namespace {

struct CheckListener : IFileCheckerEventListener {
  int done = 0, aborted = 0;
  int64_t total = -1;
  std::vector<std::string> failed;
  void OnCheckDone(int64_t t) override {
    ++done;
    total = t;
  }
  void OnCheckFailed(const char* url) override { failed.push_back(url); }
  void OnCheckAborted() override { ++aborted; }
  // Any outcome counts as the end, so the pump loops stop at the first one.
  bool Over() const { return done + aborted > 0 || !failed.empty(); }
};

class FileCheckTest : public SessionTest {
 protected:
  CheckListener listener_;
};

TEST_F(FileCheckTest, NoUrlsIsATotalOfZeroAtOnce) {
  CFileChecker checker(&listener_);
  checker.Run();
  EXPECT_EQ(1, listener_.done);
  // With no URLs, Run reports done with a total of 0 straight away, without any pumping.
  EXPECT_EQ(0, listener_.total);
}

TEST_F(FileCheckTest, SevenUrlsFiveAtATimeAndOnlyFirstMirrors) {
  ScriptedServer server, unused;
  CFileChecker checker(&listener_);
  for (int i = 1; i <= 7; ++i) {
    // The 80 ms pause keeps each probe open long enough for five to overlap. Body i holds i*10
    // bytes, so 10+20+...+70 = 280.
    server.AddConnection({Peer::ReadRequest(), Peer::Pause(80), Peer::Send(HttpAnswer("200 OK", std::string(i * 10, 'x'))),
                          Peer::Stall()});
    checker.AddUrl((Url(server, "/f" + std::to_string(i)) + "|" + Url(unused, "/f")).c_str());
  }
  checker.Run();
  int most = 0;
  ASSERT_TRUE(net_.PumpUntil([&] {
    most = std::max(most, checker.Active());
    return listener_.Over();
  }, 10000));
  EXPECT_EQ(5, most);
  EXPECT_EQ(1, listener_.done);
  EXPECT_EQ(280, listener_.total);
  EXPECT_EQ(280, checker.Total());
  EXPECT_EQ(7, server.Accepted());
  // Every first mirror answers, so the second mirror in each list is never connected to.
  EXPECT_EQ(0, unused.Accepted());
  EXPECT_EQ(0, checker.ProbeCount()) << "a finished check drops its probes";
}

TEST_F(FileCheckTest, ThreeFailedAnswersFailTheCheckAndDropTheOthers) {
  ScriptedServer failing, slow;
  // Three 404 connections are all used by the one URL before the check fails with that URL.
  for (int i = 0; i < 3; ++i) failing.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("404 Not Found", "")), Peer::Stall()});
  slow.AddConnection({Peer::ReadRequest(), Peer::Stall()});
  CFileChecker checker(&listener_);
  std::string url = Url(failing, "/missing");
  checker.AddUrl(url.c_str());
  checker.AddUrl(Url(slow, "/slow").c_str());
  checker.Run();
  ASSERT_TRUE(net_.PumpUntil([&] { return listener_.Over(); }, 10000));
  ASSERT_EQ(std::vector<std::string>{url}, listener_.failed);
  EXPECT_EQ(3, failing.Accepted());
  net_.PumpFor(200);
  // The stalled probe on the other server is dropped without a retry, so its server sees no second
  // connection.
  EXPECT_EQ(1, slow.Accepted()) << "the other probe sends nothing more";
  EXPECT_EQ(0, checker.ProbeCount());
}

TEST_F(FileCheckTest, AZeroLengthAnswerIsRetried) {
  ScriptedServer server;
  server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", "")), Peer::Stall()});
  // The first answer has an empty body and is asked again. The second answer's 5 bytes become the
  // total, after 2 connections.
  server.AddConnection({Peer::ReadRequest(), Peer::Send(HttpAnswer("200 OK", "12345")), Peer::Stall()});
  CFileChecker checker(&listener_);
  checker.AddUrl(Url(server, "/z").c_str());
  checker.Run();
  ASSERT_TRUE(net_.PumpUntil([&] { return listener_.Over(); }, 10000));
  EXPECT_EQ(1, listener_.done);
  EXPECT_EQ(5, listener_.total);
  EXPECT_EQ(2, server.Accepted());
}

}  // namespace
