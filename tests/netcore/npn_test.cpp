/*
 * Checks the order in which the network core starts and shuts down, driven through NetcoreHarness.
 * The first test defers a closed connection's release to the garbage collector. From the layer's
 * onDestroy hook it records whether the QoS window and the timer scheduler still exist at that
 * moment, and expects both to be alive then and both gone once the harness is destroyed. The
 * second test makes the socket window impossible to create and expects no core and no singletons,
 * then a normal start once the class is removed.
 */
#include <gtest/gtest.h>

#include "netcore/cp_timer.h"
#include "netcore/garbage_collector.h"
#include "netcore/qos.h"
#include "tests/support/netcore_harness.h"

namespace {

TEST(Npn, ShutdownReleasesDeferredConnectionsBeforeTheWindowAndTheTimers) {
  auto net = std::make_unique<NetcoreHarness>();
  ASSERT_TRUE(net->Started());
  HWND window = cpCQoS::Instance()->Window();
  ASSERT_TRUE(IsWindow(window));
  bool destroyed = false, windowAlive = false, timersAlive = false;
  {
    vmSmartPtr c = net->NewConnection(QOS_ACTION_HIGH, QOS_EVENT_CLOSE);
    // The hook captures these locals by reference; it runs inside net.reset(), while they are
    // still in scope.
    NetcoreHarness::Layer(c)->onDestroy = [&] {
      destroyed = true;
      windowAlive = IsWindow(window) != FALSE;
      timersAlive = cpCTimerScheduler::Instance() != nullptr;
    };
    NetcoreHarness::Context(c)->Close();
    // The garbage collector now holds the connection, so dropping c at the closing brace must not
    // destroy it, which the next check confirms.
    vmCGarbageCollector::Instance()->DeferRelease(c);
  }
  EXPECT_FALSE(destroyed) << "deferred, not released";
  // Destroying the harness must run the deferred release before it tears down the window and the
  // scheduler; only then does onDestroy see both still present.
  net.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(windowAlive);
  EXPECT_TRUE(timersAlive);
  EXPECT_EQ(nullptr, cpCQoS::Instance());
  EXPECT_EQ(nullptr, cpCTimerScheduler::Instance());
  EXPECT_FALSE(IsWindow(window));
}

// A class of the same name whose windows refuse to be created makes the socket
// window fail: the network core must then not come up at all.
LRESULT CALLBACK RefuseCreation(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Failing WM_NCCREATE makes CreateWindowEx fail for every window of this class.
  return msg == WM_NCCREATE ? FALSE : DefWindowProcA(hwnd, msg, wp, lp);
}

TEST(Npn, NoSocketWindowMeansNoNetworkCore) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  // An earlier harness in this process may have left the class registered, and RegisterClassExA
  // refuses a name that is already taken for the same instance.
  UnregisterClassA(kSocketWindowClass, self);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RefuseCreation;
  wc.hInstance = self;
  wc.lpszClassName = kSocketWindowClass;
  ASSERT_NE(0, RegisterClassExA(&wc));
  {
    NetcoreHarness net;
    EXPECT_FALSE(net.Started());
    EXPECT_EQ(nullptr, cpCQoS::Instance());
    EXPECT_EQ(nullptr, cpCTimerScheduler::Instance());
  }
  // With the refusing class gone, a fresh harness is expected to come up normally.
  UnregisterClassA(kSocketWindowClass, self);
  NetcoreHarness net;
  EXPECT_TRUE(net.Started());
}

}  // namespace
