/*
 * Tests CPlatFormReporter, which sends batches of fixed-size ReportRecord structs to an agent
 * server as framed message 154 over a single TCP connection. Report keeps its own copy of a batch.
 * It sends the batch at once when a connection is open; otherwise it starts a connect, and batches
 * that reach no connection stay queued. Queued batches go out oldest first, ahead of the next
 * report. A reply frame, an idle timeout counted in cpCQoS ticks, or destruction closes the
 * connection. The fake clock and the netcore harness let the test advance time and socket work
 * step by step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netcore/qos.h"
#include "tests/support/fake_clock.h"
#include "tests/support/netcore_harness.h"
#include "tests/support/scripted_server.h"
#include "tests/support/wire_frames.h"
#include "transfer/platform_reporter.h"

namespace {

// The struct's raw bytes are its wire form. The FillReportRecord test pins that form at 298 bytes
// with no padding.
std::string Bytes(const ReportRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

ReportRecord Record(const char* job, const char* urls, int64_t received) {
  ReportRecord r;
  FillReportRecord(&r, job, urls, received);
  return r;
}

// Message 154 as the agent server must receive it.
std::string ReportMessage(const std::vector<ReportRecord>& records) {
  // The payload is a little-endian count of records followed by each record. For two records that
  // is 4 + 2*298 = 600 bytes.
  std::string payload = Le32(static_cast<uint32_t>(records.size()));
  for (const ReportRecord& r : records) payload += Bytes(r);
  return PaddedFrame(0x0300, 154, payload);
}

std::string Reply() { return PaddedFrame(0x0300, 131, "\x01"); }

TEST(ReportRecord, FillCutsTextsToTheirFieldsAndSetsTheFlag) {
  ReportRecord r;
  // The 0xEE filler shows up in any byte that FillReportRecord leaves unset.
  std::memset(&r, 0xEE, sizeof r);
  // The 40-character job is cut to 32 characters plus a terminator in its 33-byte field. The
  // 300-character URL list is cut to 255 characters in its 256-byte field. The count goes at
  // offset 289 and the flag at 297, for 33+256+8+1 = 298 bytes.
  FillReportRecord(&r, std::string(40, 'j').c_str(), std::string(300, 'u').c_str(), 0x0102030405060708LL);
  std::string b = Bytes(r);
  ASSERT_EQ(298u, b.size());
  EXPECT_EQ(Field(std::string(32, 'j'), 33), b.substr(0, 33));
  EXPECT_EQ(Field(std::string(255, 'u'), 256), b.substr(33, 256)) << "cut before the received count";
  EXPECT_EQ(Le64(0x0102030405060708LL), b.substr(289, 8));
  EXPECT_EQ('\x01', b[297]);
  // A null URL list leaves that whole field zeroed.
  FillReportRecord(&r, "job", nullptr, 0);
  EXPECT_EQ(Field("job", 33) + std::string(256, '\0') + Le64(0) + '\x01', Bytes(r));
}

class ReporterTest : public ::testing::Test {
 protected:
  bool WaitReleased(const CPlatFormReporter& reporter) {
    return net_.PumpUntil([&] { return !reporter.HasConnection(); }, 5000);
  }
  bool WaitReceived(const ScriptedServer& agent, size_t bytes) {
    return net_.PumpUntil([&] { return agent.Received(0).size() >= bytes; }, 5000);
  }
  // A reporter whose first batch the agent has read; the agent then stays silent and
  // finishes when the connection closes.
  std::unique_ptr<CPlatFormReporter> ReportToSilentAgent(ScriptedServer& agent) {
    const std::string message = ReportMessage(first_);
    // The agent reads exactly one message and then waits for a byte that never comes, so it can
    // only finish when the reporter drops the connection.
    agent.AddConnection({Peer::ReadBytes(message.size()), Peer::ReadBytes(1)});
    auto reporter = std::make_unique<CPlatFormReporter>("127.0.0.1", agent.Port());
    reporter->Report(&firstBatch_);
    EXPECT_TRUE(WaitReceived(agent, message.size()));
    return reporter;
  }

  FakeClockScope clock_{1700000000, 0};
  NetcoreHarness net_;
  std::vector<ReportRecord> first_{Record("job", "http://a.example/1.bin", 1000),
                                   Record("job", "http://a.example/2.bin|http://b.example/2.bin", 5000000000LL)};
  std::vector<ReportRecord> second_{Record("job2", "http://a.example/3.bin", 7)};
  ReportBatch firstBatch_{2, first_.data()};
  ReportBatch secondBatch_{1, second_.data()};
};

TEST_F(ReporterTest, BatchTravelsAsOneMessageAndTheReplyClosesTheConnection) {
  const std::string message = ReportMessage(first_);
  ASSERT_EQ(616u, message.size());
  ASSERT_EQ(Le32(602), message.substr(10, 4));
  ScriptedServer agent;
  agent.AddConnection({Peer::ReadBytes(message.size()), Peer::Send(Reply()), Peer::ReadBytes(1)});
  CPlatFormReporter reporter("127.0.0.1", agent.Port());
  std::vector<ReportRecord> callers = first_;
  ReportBatch batch{2, callers.data()};
  reporter.Report(&batch);
  std::memset(callers.data(), 0, callers.size() * sizeof(ReportRecord));  // the reporter sends its own copy
  ASSERT_TRUE(reporter.HasConnection());
  ASSERT_TRUE(WaitReleased(reporter));
  EXPECT_TRUE(agent.WaitFinished(1, 5000)) << "the reporter closed the connection";
  EXPECT_EQ(message, agent.Received(0));
  EXPECT_EQ(1, agent.Accepted());
  EXPECT_EQ(0, reporter.QueuedBatches());
}

TEST_F(ReporterTest, SecondBatchGoesOutAtOnceOnTheOpenConnection) {
  const std::string one = ReportMessage(first_);
  const std::string two = ReportMessage(second_);
  ScriptedServer agent;
  agent.AddConnection(
      {Peer::ReadBytes(one.size()), Peer::ReadBytes(two.size()), Peer::Send(Reply()), Peer::ReadBytes(1)});
  CPlatFormReporter reporter("127.0.0.1", agent.Port());
  reporter.Report(&firstBatch_);
  ASSERT_TRUE(WaitReceived(agent, one.size()));
  // The connection is still open, since the agent has sent no reply yet, so this batch is written
  // at once and not queued.
  reporter.Report(&secondBatch_);
  EXPECT_EQ(0, reporter.QueuedBatches()) << "sent at once";
  ASSERT_TRUE(WaitReleased(reporter));
  EXPECT_TRUE(agent.WaitFinished(1, 5000));
  EXPECT_EQ(one + two, agent.Received(0));
  EXPECT_EQ(1, agent.Accepted());
}

TEST_F(ReporterTest, BatchesQueuedWhileTheAgentIsUnreachableGoOutWithTheNextReport) {
  // Connects to this port are refused, so the first report's connect fails.
  const uint16_t port = RefusingPort();
  CPlatFormReporter reporter("127.0.0.1", port);
  reporter.Report(&firstBatch_);
  ASSERT_TRUE(reporter.HasConnection()) << "a connect was tried";
  // A batch reported while the connect is still pending must wait in the queue along with the
  // first one.
  reporter.Report(&secondBatch_);  // while that connect is still under way
  ASSERT_TRUE(WaitReleased(reporter));
  EXPECT_EQ(2, reporter.QueuedBatches()) << "nothing was handed to the failed connection";

  // The two queued batches come first, then the new report, each as a separate message.
  const std::string all = ReportMessage(first_) + ReportMessage(second_) + ReportMessage(first_);
  // The agent now listens on the port that refused earlier, so the next report's connect succeeds.
  ScriptedServer agent(SOMAXCONN, port);
  agent.AddConnection({Peer::ReadBytes(all.size()), Peer::Send(Reply()), Peer::ReadBytes(1)});
  reporter.Report(&firstBatch_);
  ASSERT_TRUE(WaitReleased(reporter));
  EXPECT_TRUE(agent.WaitFinished(1, 5000));
  EXPECT_EQ(all, agent.Received(0)) << "oldest first, one message each";
  EXPECT_EQ(0, reporter.QueuedBatches());
}

TEST_F(ReporterTest, SilentAgentIsLeftAfterTheIdleTimeout) {
  ScriptedServer agent;
  std::unique_ptr<CPlatFormReporter> reporter = ReportToSilentAgent(agent);
  auto tick = [&] {
    cpCQoS::Instance()->Tick();
    net_.PumpFor(30);
  };
  // Each tick advances QoS once and then lets socket events run. Five ticks leave the silent
  // connection open, and it must close within five more.
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_TRUE(reporter->HasConnection()) << "5 seconds are not over";
  for (int i = 0; i < 5 && reporter->HasConnection(); ++i) tick();
  EXPECT_FALSE(reporter->HasConnection());
  EXPECT_TRUE(agent.WaitFinished(1, 5000));
}

TEST_F(ReporterTest, DestructionClosesTheConnection) {
  ScriptedServer agent;
  // Dropping the reporter while the agent has not yet replied must still close the socket.
  ReportToSilentAgent(agent).reset();
  EXPECT_TRUE(agent.WaitFinished(1, 5000));
}

}  // namespace
