/*
 * Checks the QoS connection context end to end against scripted loopback servers. It covers
 * connecting, sending and receiving, refused and timed-out connects, queued sends, partial
 * consumption by the top layer, calls made in the wrong state, and a close made from inside the
 * closed callback. A second fixture freezes the clock so that the registry is ticked only by hand.
 * It covers idle timeouts, slot allocation across the registry's 64 slots, and dropping window
 * messages meant for a connection that has closed or whose slot has changed owner. The harness's
 * RecordingLayer logs events as text and gathers the received bytes.
 */
#include <gtest/gtest.h>

#include "netcore/cp_timer.h"
#include "netcore/qos.h"
#include "tests/support/fake_clock.h"
#include "tests/support/netcore_harness.h"
#include "tests/support/scripted_server.h"

namespace {

// Every event and measurement the tests may look at: connect failure, send-empty, idle timeout and
// close, plus measuring both rates.
constexpr uint32_t kAllEvents = QOS_EVENT_CONNECT_FAILED | QOS_EVENT_SEND_EMPTY | QOS_EVENT_IDLE_TIMEOUT |
                                QOS_MEASURE_RECEIVE_RATE | QOS_MEASURE_SEND_RATE | QOS_EVENT_CLOSE;

// The -1 start value shows through if GetState does not set the state.
int StateOf(const vmSmartPtr& c) {
  int s = -1;
  NetcoreHarness::Context(c)->GetState(&s);
  return s;
}

class ConnectionTest : public ::testing::Test {
 protected:
  NetcoreHarness net_;
};

TEST_F(ConnectionTest, ConnectsSendsReceivesAndHearsTheClose) {
  ScriptedServer server;
  // The server reads the five bytes of "ping!", answers, and closes. The layer must log
  // "connected" first and "closed" last, with the data in between.
  server.AddConnection({Peer::ReadBytes(5), Peer::Send("hello world"), Peer::Close()});
  ASSERT_TRUE(net_.Started());
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  EXPECT_EQ(QOS_STATE_CREATED, StateOf(c));
  NetAddress to = NetcoreHarness::Loopback(server.Port());
  ASSERT_EQ(CP_OK, NetcoreHarness::Context(c)->Connect(&to));
  NetcoreHarness::Context(c)->Send("ping!", 5);
  RecordingLayer* layer = NetcoreHarness::Layer(c);
  ASSERT_TRUE(net_.PumpUntil([&] { return layer->Count("closed") == 1; }, 5000));
  EXPECT_EQ("hello world", layer->received);
  EXPECT_EQ("connected", layer->log.front());
  EXPECT_EQ("closed", layer->log.back());
  EXPECT_EQ(QOS_STATE_CLOSED, StateOf(c));
  EXPECT_EQ("ping!", server.Received(0));
  // The receive rate is available because kAllEvents asks for it to be measured. With the mask
  // cleared, the same call fails further down.
  int rate = -1;
  EXPECT_EQ(CP_OK, NetcoreHarness::Context(c)->GetReceiveRate(&rate));
  EXPECT_GE(rate, 0);
}

TEST_F(ConnectionTest, RefusedConnectEndsAsConnectFailedThenClose) {
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  NetAddress to = NetcoreHarness::Loopback(RefusingPort());
  NetcoreHarness::Context(c)->Connect(&to);
  RecordingLayer* layer = NetcoreHarness::Layer(c);
  ASSERT_TRUE(net_.PumpUntil([&] { return layer->Count("closed") == 1; }, 5000));
  EXPECT_EQ((std::vector<std::string>{"event 1", "closed"}), layer->log);
  EXPECT_EQ(QOS_STATE_CLOSED, StateOf(c));
}

TEST_F(ConnectionTest, SilentPeerTimesOutAfterTheConnectTimeout) {
  WinsockScope winsock;
  ScriptedServer server(1);
  // Accepting is paused, so the four nonblocking connects stay queued and fill the listen queue.
  server.PauseAccepting();
  // Fill the listen queue; the kernel then drops further connection attempts.
  std::vector<SOCKET> fillers;
  for (int i = 0; i < 4; ++i) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(s);
  }
  net_.PumpFor(300);
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  int three = 3;
  NetcoreHarness::Context(c)->SetOption(QOS_OPTION_CONNECT_TIMEOUT, &three);
  NetAddress to = NetcoreHarness::Loopback(server.Port());
  // Timing starts just before Connect. The 2900 ms lower bound on a 3-second timeout leaves 100 ms
  // for timer granularity.
  ULONGLONG start = GetTickCount64();
  NetcoreHarness::Context(c)->Connect(&to);
  RecordingLayer* layer = NetcoreHarness::Layer(c);
  ASSERT_TRUE(net_.PumpUntil([&] { return layer->Count("closed") == 1; }, 30000));
  ULONGLONG took = GetTickCount64() - start;
  EXPECT_EQ((std::vector<std::string>{"event 1", "closed"}), layer->log);
  EXPECT_GE(took, 2900u) << "not before the timeout; a busy machine may only make it later";
  // The fillers are closed only at the end, so the listen queue stays full for the whole wait.
  for (SOCKET s : fillers) closesocket(s);
}

TEST_F(ConnectionTest, BlocksSentWhileConnectingGoOutInOrder) {
  ScriptedServer server;
  server.AddConnection({Peer::ReadBytes(6), Peer::Send("ok"), Peer::Close()});
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  cpCQoSContext* ctx = NetcoreHarness::Context(c);
  NetAddress to = NetcoreHarness::Loopback(server.Port());
  ctx->Connect(&to);
  // Connect returns while the connection is still connecting, so the three sends are queued before
  // the socket is up.
  ASSERT_EQ(QOS_STATE_CONNECTING, StateOf(c));
  ctx->Send("a", 1);
  ctx->Send("bb", 2);
  ctx->Send("ccc", 3);
  int pending = 0;
  // Pending is 2+3 = 5, because the current block "a" is not counted.
  ctx->GetPendingSendBytes(&pending);
  EXPECT_EQ(5, pending) << "the first block is current, the others queue";
  ASSERT_TRUE(net_.PumpUntil([&] { return NetcoreHarness::Layer(c)->received == "ok"; }, 5000));
  EXPECT_EQ("abbccc", server.Received(0));
}

TEST_F(ConnectionTest, LayerThatConsumesPartLeavesTheRestAtTheFront) {
  ScriptedServer server;
  server.AddConnection({Peer::Send("0123456789abcdefghijklmno"), Peer::ReadBytes(1), Peer::Send("!"), Peer::Stall()});
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  RecordingLayer* layer = NetcoreHarness::Layer(c);
  // The layer takes only 10 bytes per delivery, so of the 25 sent, 15 stay at the front of the
  // receive buffer.
  layer->consumeBudget = 10;
  NetAddress to = NetcoreHarness::Loopback(server.Port());
  NetcoreHarness::Context(c)->Connect(&to);
  ASSERT_TRUE(net_.PumpUntil([&] { return NetcoreHarness::Context(c)->ReceiveBuffer().size() == 15; }, 5000));
  EXPECT_EQ("0123456789", layer->received);
  std::vector<uint8_t> rest = NetcoreHarness::Context(c)->ReceiveBuffer();
  EXPECT_EQ("abcdefghijklmno", std::string(rest.begin(), rest.end()));
  // With no limit left, the 15 held bytes are delivered together with the "!" that the next read
  // brings, in order, which leaves the buffer empty.
  layer->consumeBudget = 0xFFFFFFFF;
  NetcoreHarness::Context(c)->Send("x", 1);  // the peer answers "!": a new delivery
  ASSERT_TRUE(net_.PumpUntil([&] { return layer->received.size() == 26; }, 5000));
  EXPECT_EQ("0123456789abcdefghijklmno!", layer->received);
  EXPECT_TRUE(NetcoreHarness::Context(c)->ReceiveBuffer().empty());
  NetcoreHarness::Context(c)->Close();
}

TEST_F(ConnectionTest, CallsOutOfStateAreRefusedAndASecondCloseTellsNobody) {
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  cpCQoSContext* ctx = NetcoreHarness::Context(c);
  // Open is refused on a context that is already open. Connect is refused on a fresh context that
  // was never opened, and again once a connect is under way.
  EXPECT_EQ(CP_E_FAIL, ctx->Open(QOS_ACTION_HIGH, 0, nullptr));
  vmSmartPtr fresh;
  fresh.CreateInstance(TID_QOS_CONTEXT);
  NetAddress to = NetcoreHarness::Loopback(RefusingPort());
  EXPECT_EQ(CP_E_FAIL, NetcoreHarness::Context(fresh)->Connect(&to)) << "state 0";
  ASSERT_EQ(CP_OK, ctx->Connect(&to));
  EXPECT_EQ(CP_E_FAIL, ctx->Connect(&to)) << "state 3";

  // Adding a bit that is already set, or removing one that is not, must be harmless. Rate
  // measurement is no longer in the mask, so GetReceiveRate fails.
  ctx->SetEventMask(0);
  ctx->AddEventMask(QOS_EVENT_SEND_EMPTY);
  ctx->AddEventMask(QOS_EVENT_SEND_EMPTY | QOS_EVENT_IDLE_TIMEOUT);
  ctx->RemoveEventMask(QOS_EVENT_SEND_EMPTY | QOS_EVENT_CLOSE);
  ctx->AddEventMask(QOS_EVENT_IDLE_TIMEOUT);
  int rate = 0;
  EXPECT_EQ(CP_E_FAIL, ctx->GetReceiveRate(&rate)) << "rate not measured";

  // The second Close must log nothing new.
  ctx->Close();
  ctx->Close();
  EXPECT_EQ(1, NetcoreHarness::Layer(c)->Count("closed"));
  EXPECT_EQ(QOS_STATE_CLOSED, StateOf(c));
  ctx->Send("late", 4);  // dropped
  int pending = -1;
  ctx->GetPendingSendBytes(&pending);
  EXPECT_EQ(0, pending);
  int bad = 1;
  // After the close, option 2, SetAction and SetActionLimit are all refused.
  EXPECT_EQ(CP_E_FAIL, ctx->SetOption(2, &bad));
  EXPECT_EQ(CP_E_FAIL, ctx->SetAction(9));
  EXPECT_EQ(CP_E_FAIL, ctx->SetActionLimit(QOS_DIRECTION_RECEIVE, &bad)) << "no action left";
}

TEST_F(ConnectionTest, ACloseFromInsideTheClosedCallbackEndsNothingTwice) {
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  cpCQoSContext* ctx = NetcoreHarness::Context(c);
  RecordingLayer* layer = NetcoreHarness::Layer(c);
  int state = -1;
  // The callback runs while the state is still CLOSING and calls Close again. The nested call must
  // not log a second close, and the outer call must still end in CLOSED.
  layer->onClosed = [&] {
    ctx->GetState(&state);
    ctx->Close();
  };
  ctx->Close();
  EXPECT_EQ(QOS_STATE_CLOSING, state);
  EXPECT_EQ(1, layer->Count("closed"));
  EXPECT_EQ(QOS_STATE_CLOSED, StateOf(c));
}

// With the clock frozen no timer fires by itself; the test ticks the registry by hand.
class FrozenClockTest : public ::testing::Test {
 protected:
  FakeClockScope clock_{1700000000, 0};
  NetcoreHarness net_;
};

TEST_F(FrozenClockTest, IdleTimeoutCountsTicksSinceTheLastRead) {
  ScriptedServer server;
  server.AddConnection({Peer::ReadBytes(1), Peer::Send("x"), Peer::Stall()});
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  cpCQoSContext* ctx = NetcoreHarness::Context(c);
  int four = 4;
  // An idle timeout of four ticks.
  ctx->SetOption(QOS_OPTION_IDLE_TIMEOUT, &four);
  NetAddress to = NetcoreHarness::Loopback(server.Port());
  ctx->Connect(&to);
  RecordingLayer* layer = NetcoreHarness::Layer(c);
  ASSERT_TRUE(net_.PumpUntil([&] { return layer->Count("connected") == 1; }, 5000));
  auto tick = [&] {
    cpCQoS::Instance()->Tick();
    net_.PumpFor(30);
  };
  // Three ticks pass, then a read restarts the count. The next four ticks bring no event 4, and
  // the fifth brings it.
  for (int i = 0; i < 3; ++i) tick();
  ctx->Send("?", 1);
  ASSERT_TRUE(net_.PumpUntil([&] { return layer->received == "x"; }, 5000)) << "a read restarts the count";
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(0, layer->Count("event 4"));
  tick();
  EXPECT_TRUE(net_.PumpUntil([&] { return layer->Count("event 4") == 1; }, 15000));
  EXPECT_EQ(0, layer->Count("closed")) << "an idle timeout does not close by itself";
  ctx->Close();
}

TEST_F(FrozenClockTest, SlotsFollowTheNextFreeRuleAndAFullRegistryRefuses) {
  auto slotOf = [](const vmSmartPtr& p) { return NetcoreHarness::Context(p)->Slot(); };
  std::vector<vmSmartPtr> c;
  // Slots are handed out in order, starting from 0.
  for (int i = 0; i < 10; ++i) {
    c.push_back(net_.NewConnection(QOS_ACTION_HIGH, kAllEvents));
    EXPECT_EQ(i, slotOf(c.back()));
  }
  // Closing frees slot 5, but allocation continues from 10 up to 63 and only wraps around to 5
  // afterwards.
  NetcoreHarness::Context(c[5])->Close();
  for (int i = 10; i < 64; ++i) {
    c.push_back(net_.NewConnection(QOS_ACTION_HIGH, kAllEvents));
    EXPECT_EQ(i, slotOf(c.back())) << "slot 5 waits for the wrap-around";
  }
  c.push_back(net_.NewConnection(QOS_ACTION_HIGH, kAllEvents));
  EXPECT_EQ(5, slotOf(c.back()));

  // With all 64 slots taken, a new connection gets slot -1, and SlotAt must still return the same
  // owner for every open connection.
  vmSmartPtr full = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  EXPECT_EQ(-1, slotOf(full)) << "no slot is overwritten or shared";
  for (size_t i = 0; i < c.size(); ++i) {
    if (i == 5) continue;
    EXPECT_EQ(c[i].Get(), cpCQoS::Instance()->SlotAt(slotOf(c[i])));
  }
  NetAddress to = NetcoreHarness::Loopback(RefusingPort());
  // Connect on a connection without a slot reports its failure only when the timer scheduler
  // ticks, not during the call.
  NetcoreHarness::Context(full)->Connect(&to);
  EXPECT_TRUE(NetcoreHarness::Layer(full)->log.empty()) << "the failure is deferred";
  cpCTimerScheduler::Instance()->Tick();
  EXPECT_EQ((std::vector<std::string>{"event 1", "closed"}), NetcoreHarness::Layer(full)->log);
  for (vmSmartPtr& x : c) NetcoreHarness::Context(x)->Close();
}

TEST_F(FrozenClockTest, AnEventPostedForAFormerOwnerOfTheSlotIsNotDelivered) {
  std::vector<vmSmartPtr> c;
  for (int i = 0; i < 64; ++i) c.push_back(net_.NewConnection(QOS_ACTION_HIGH, kAllEvents));
  // Slot 7's owner has a close posted and then closes itself, which frees slot 7 for the 65th
  // connection.
  cpCQoSContext* old = NetcoreHarness::Context(c[7]);
  old->PostClose();  // a close on its way ...
  old->Close();      // ... when the owner closes it itself
  vmSmartPtr reuse = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  ASSERT_EQ(7, NetcoreHarness::Context(reuse)->Slot()) << "the only free slot";
  // The close posted for the former owner must neither reach the new owner nor change its state.
  net_.PumpFor(100);
  EXPECT_EQ(0, NetcoreHarness::Layer(reuse)->Count("closed"));
  EXPECT_NE(QOS_STATE_CLOSED, StateOf(reuse));

  // A close posted by the new owner itself still arrives.
  NetcoreHarness::Context(reuse)->PostClose();
  ASSERT_TRUE(net_.PumpUntil([&] { return NetcoreHarness::Layer(reuse)->Count("closed") == 1; }, 5000))
      << "its own posted close still arrives";
  for (vmSmartPtr& x : c) NetcoreHarness::Context(x)->Close();
}

TEST_F(FrozenClockTest, StaleNotificationsAreDropped) {
  vmSmartPtr c = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  int slot = NetcoreHarness::Context(c)->Slot();
  SOCKET handle = NetcoreHarness::Context(c)->SocketHandle();
  NetcoreHarness::Context(c)->Close();
  HWND window = cpCQoS::Instance()->Window();
  // Posts, for the freed slot, a socket notification carrying the old handle and a close event.
  // For the new connection's slot it posts a notification carrying a different handle.
  PostMessageA(window, WM_SOCKET_NOTIFY_FIRST + slot, handle, WSAMAKESELECTREPLY(FD_CLOSE, 0));
  PostMessageA(window, WM_SOCKET_CONNECTION_EVENT, slot, QOS_EVENT_CLOSE);
  vmSmartPtr other = net_.NewConnection(QOS_ACTION_HIGH, kAllEvents);
  PostMessageA(window, WM_SOCKET_NOTIFY_FIRST + NetcoreHarness::Context(other)->Slot(), handle + 4,
               WSAMAKESELECTREPLY(FD_CLOSE, 0));  // another socket's notification
  net_.PumpFor(100);
  // The single close is the one from Close itself; none of the posted messages adds another.
  EXPECT_EQ(1, NetcoreHarness::Layer(c)->Count("closed"));
  EXPECT_EQ(0, NetcoreHarness::Layer(other)->Count("closed"));
  NetcoreHarness::Context(other)->Close();
}

}  // namespace
