/*
 * Checks how QoS actions ration bytes, both per connection and through the shared receive budget.
 * Each socket test connects a harness connection to a scripted loopback server and sets an Own
 * limit or draws on the global budget. The test then ticks the QoS registry by hand. Because
 * FakeClockScope freezes the clock, no tick happens by itself, so the bytes counted between two
 * ticks are exactly one budget. The last test exercises cpQuota directly, without sockets.
 */
#include <gtest/gtest.h>

#include "netcore/qos.h"
#include "netcore/socket_record.h"
#include "tests/support/fake_clock.h"
#include "tests/support/netcore_harness.h"
#include "tests/support/scripted_server.h"

namespace {

constexpr uint32_t kMask = QOS_EVENT_CONNECT_FAILED | QOS_EVENT_CLOSE;

// The clock is frozen so that only the test's own calls tick the registry.
class BandwidthTest : public ::testing::Test {
 protected:
  // Opens a connection with the given action and connects it, pumping for up to 5000 ms until the
  // layer has logged "connected" once. The check is an EXPECT, so a missed connect is recorded but
  // the test goes on with the returned pointer.
  vmSmartPtr ConnectTo(ScriptedServer& server, int action) {
    vmSmartPtr c = net_.NewConnection(action, kMask);
    NetAddress to = NetcoreHarness::Loopback(server.Port());
    NetcoreHarness::Context(c)->Connect(&to);
    EXPECT_TRUE(net_.PumpUntil([&] { return NetcoreHarness::Layer(c)->Count("connected") == 1; }, 5000));
    return c;
  }
  static size_t Received(const vmSmartPtr& c) { return NetcoreHarness::Layer(c)->received.size(); }
  static size_t Total(const std::vector<vmSmartPtr>& cs) {
    size_t total = 0;
    for (const vmSmartPtr& c : cs) total += Received(c);
    return total;
  }
  // Pumps until the connections hold `total` bytes between them (bounded), then a little
  // longer, so that bytes beyond what the budget allows would show.
  void PumpUntilTotal(const std::vector<vmSmartPtr>& cs, size_t total) {
    net_.PumpUntil([&] { return Total(cs) >= total; }, 15000);
    net_.PumpFor(200);
  }

  // Declared before net_, so the clock is frozen before the harness is built and stays frozen
  // until after the harness is destroyed, because members are destroyed in reverse order.
  FakeClockScope clock_{1700000000, 0};
  NetcoreHarness net_;
};

TEST_F(BandwidthTest, OwnReceiveOnlyNeverExceedsItsLimitInAnySecond) {
  // 393216 bytes per second. The server offers four times that, so data is still waiting when each
  // of the three ticks is checked.
  constexpr int kLimit = 393216;
  ScriptedServer server;
  server.AddConnection({Peer::Send(std::string(4 * kLimit, 'z')), Peer::Stall()});
  vmSmartPtr c = ConnectTo(server, QOS_ACTION_OWN_RECEIVE_ONLY);
  NetcoreHarness::Context(c)->SetActionLimit(QOS_DIRECTION_RECEIVE, &kLimit);
  net_.PumpFor(300);
  EXPECT_EQ(0u, Received(c)) << "an Own budget starts empty: nothing before the first tick";
  // Each tick must release exactly kLimit more bytes, no more, even though the server has more to
  // give.
  for (int second = 1; second <= 3; ++second) {
    size_t before = Received(c);
    cpCQoS::Instance()->Tick();
    PumpUntilTotal({c}, before + kLimit);
    EXPECT_EQ(static_cast<size_t>(kLimit), Received(c) - before) << "second " << second;
  }
  NetcoreHarness::Context(c)->Close();
}

TEST_F(BandwidthTest, AHeldConnectionGetsNoReadNotificationsUntilTheTick) {
  constexpr int kLimit = 4096;
  ScriptedServer server;
  server.AddConnection({Peer::Send(std::string(64 * 1024, 'h')), Peer::Stall()});
  vmSmartPtr c = ConnectTo(server, QOS_ACTION_OWN_RECEIVE_ONLY);
  cpCQoSContext* ctx = NetcoreHarness::Context(c);
  ctx->SetActionLimit(QOS_DIRECTION_RECEIVE, &kLimit);
  net_.PumpFor(200);  // the first notification finds the budget empty
  // Count the read notifications the data still waiting in the socket brings, with the
  // budget spent and no tick: a connection that re-arms reads spins here.
  UINT notify = WM_SOCKET_NOTIFY_FIRST + ctx->Slot();
  int notifications = 0;
  DWORD start = GetTickCount();
  // Pumps by hand for at most 500 ms or 100000 iterations, sleeping 1 ms whenever the queue is
  // empty. At most two notifications are tolerated while the budget is spent.
  for (int i = 0; i < 100000 && GetTickCount() - start < 500; ++i) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    // The comparison adds 1 only for this connection's notification message.
    notifications += msg.message == notify;
    DispatchMessageA(&msg);
  }
  EXPECT_LE(notifications, 2);
  EXPECT_EQ(0u, Received(c));
  cpCQoS::Instance()->Tick();
  PumpUntilTotal({c}, kLimit);
  EXPECT_EQ(static_cast<size_t>(kLimit), Received(c)) << "the tick wakes it";
  ctx->Close();
}

TEST_F(BandwidthTest, LowServerConnectionsShareTheGlobalBudget) {
  ScriptedServer server;
  server.AddConnection({Peer::Send(std::string(20000, 'a')), Peer::Stall()});
  server.AddConnection({Peer::Send(std::string(20000, 'b')), Peer::Stall()});
  cpBandwidthBudget* budget = cpCQoS::Instance()->ReceiveBudget();
  // Leaves 3000 bytes in the global budget for this second. Both Low Server connections together,
  // not each one, must stop at 3000, which leaves granted equal to limit.
  budget->granted = budget->limit - 3000;  // only 3000 bytes left in this second
  vmSmartPtr a = ConnectTo(server, QOS_ACTION_LOW_SERVER);
  vmSmartPtr b = ConnectTo(server, QOS_ACTION_LOW_SERVER_RECEIVE_ONLY);
  PumpUntilTotal({a, b}, 3000);
  EXPECT_EQ(3000u, Received(a) + Received(b));
  EXPECT_EQ(budget->limit, budget->granted);
  cpCQoS::Instance()->Tick();
  // The tick refills the global budget, and both connections drain their 20000 bytes each, 40000
  // in all.
  PumpUntilTotal({a, b}, 40000);
  EXPECT_EQ(40000u, Received(a) + Received(b)) << "the tick refills and wakes both";
  NetcoreHarness::Context(a)->Close();
  NetcoreHarness::Context(b)->Close();
}

TEST_F(BandwidthTest, PartialReadReturnsTheUnusedQuotaAtOnce) {
  ScriptedServer server;
  server.AddConnection({Peer::Send(std::string(600, 'q')), Peer::Stall()});
  vmSmartPtr c = ConnectTo(server, QOS_ACTION_LOW_SERVER);
  ASSERT_TRUE(net_.PumpUntil([&] { return Received(c) == 600; }, 5000));
  // Only the 600 bytes actually read may count as granted; any quota the read was given beyond
  // that must already be back in the global budget.
  EXPECT_EQ(600u, cpCQoS::Instance()->ReceiveBudget()->granted);
  NetcoreHarness::Context(c)->Close();
}

TEST_F(BandwidthTest, OwnSendLimitHoldsBackWritesUntilTheTick) {
  ScriptedServer server;
  server.AddConnection({Peer::ReadBytes(5000), Peer::Stall()});
  vmSmartPtr c = ConnectTo(server, QOS_ACTION_OWN_SEND_ONLY);
  int limit = 3000;
  cpCQoSContext* ctx = NetcoreHarness::Context(c);
  ctx->SetActionLimit(QOS_DIRECTION_SEND, &limit);
  // Ticking before Send fills the Own send budget with 3000. Of the 5000 bytes, 3000 go out and
  // the other 2000 wait for the second tick.
  cpCQoS::Instance()->Tick();
  std::string data(5000, 's');
  ctx->Send(data.data(), 5000);
  net_.PumpUntil([&] { return server.Received(0).size() >= 3000; }, 15000);
  net_.PumpFor(200);
  EXPECT_EQ(3000u, server.Received(0).size());
  cpCQoS::Instance()->Tick();
  ASSERT_TRUE(net_.PumpUntil([&] { return server.Received(0).size() == 5000; }, 5000));
  ctx->Close();
}

TEST_F(BandwidthTest, SettingTheSameActionKeepsItsBudget) {
  ScriptedServer server;
  server.AddConnection({Peer::Stall()});
  vmSmartPtr c = ConnectTo(server, QOS_ACTION_OWN);
  cpCQoSContext* ctx = NetcoreHarness::Context(c);
  cpCQoSContextAction* action = ctx->Action();
  // Setting the action the connection already has must keep the same action object, so its budget
  // is not reset. A different action replaces the object.
  EXPECT_EQ(CP_OK, ctx->SetAction(QOS_ACTION_OWN));
  EXPECT_EQ(action, ctx->Action());
  EXPECT_EQ(CP_OK, ctx->SetAction(QOS_ACTION_HIGH));
  EXPECT_EQ(QOS_ACTION_HIGH, ctx->Action()->GetType());
  ctx->Close();
}

TEST(Quota, RulesPerKind) {
  // Global budget with a limit of 1000 and 900 already granted. Take(1024) gets only the 100 left,
  // the next Take gets 0, and Return(60) lowers granted from 1000 to 940.
  cpBandwidthBudget global{1000, 900};
  cpQuota g(cpQuota::GLOBAL, &global);
  EXPECT_EQ(100u, g.Take(1024));
  EXPECT_EQ(0u, g.Take(1));
  g.Return(60);
  EXPECT_EQ(940u, global.granted);

  cpQuota own(cpQuota::OWN, nullptr);
  // Own quota of 1500. After the first Tick, Take(1024) gets 1024 and the next Take gets the
  // remaining 476. Return(100) puts 100 back, and the next Take gets that 100.
  own.SetLimit(1500);
  EXPECT_EQ(0u, own.Take(1024)) << "empty until the first tick";
  int total = 0;
  own.Tick(&total);
  EXPECT_EQ(1024u, own.Take(1024));
  EXPECT_EQ(476u, own.Take(1024));
  own.Return(100);
  EXPECT_EQ(100u, own.Take(1024));
  // total is checked only after the second Tick, where it reads 1500.
  own.Tick(&total);
  EXPECT_EQ(1500, total);

  // An unlimited quota grants whatever is asked.
  cpQuota open(cpQuota::UNLIMITED, nullptr);
  EXPECT_EQ(4096u, open.Take(4096));
}

}  // namespace
