/*
 * Hosts the network core on the test's thread: the constructor installs a component creator so
 * that TID_TEST_RECORDING_LAYER yields a RecordingLayer, then builds the network lock and CNpn on
 * it. NewConnection opens a QoS context and pushes that layer on top, where Layer finds it again.
 * PumpUntil drives the thread's message queue and late timers until a condition holds or the time
 * runs out.
 */
#include "tests/support/netcore_harness.h"

#include <algorithm>

#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"

namespace {

vmIUnknown* CreateTestComponent(uint32_t typeId) {
  return typeId == TID_TEST_RECORDING_LAYER ? new RecordingLayer() : nullptr;
}

}  // namespace

RecordingLayer::RecordingLayer() { Dispatcher().AddRawHandler(OnRaw, this); }

RecordingLayer::~RecordingLayer() {
  if (onDestroy) onDestroy();
}

bool RecordingLayer::OnConnected() {
  log.push_back("connected");
  return true;
}

bool RecordingLayer::OnHostUnreachable() {
  log.push_back("unreachable");
  return true;
}

bool RecordingLayer::OnEvent(uint32_t code) {
  log.push_back("event " + std::to_string(code));
  // The event is logged first and then handed to the base class, so the base class still handles
  // it.
  return nwCApplicationStack::OnEvent(code);
}

void RecordingLayer::OnCloseNotify() {
  log.push_back("closed");
  if (onClosed) onClosed();
}

int RecordingLayer::Count(const std::string& entry) const {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// Takes min(length, consumeBudget) bytes and answers that count; 0xFFFFFFFF means unlimited and is
// never decremented. With a budget of 10 and two 6-byte deliveries, the first takes 6 (leaving 4),
// the second takes 4, and later ones take 0.
uint32_t RecordingLayer::OnRaw(const void* data, uint32_t length, void* self) {
  auto* layer = static_cast<RecordingLayer*>(self);
  uint32_t n = std::min(length, layer->consumeBudget);
  if (layer->consumeBudget != 0xFFFFFFFF) layer->consumeBudget -= n;
  layer->received.append(static_cast<const char*>(data), n);
  return n;
}

NetcoreHarness::NetcoreHarness() {
  vmSetExtraComponentCreator(CreateTestComponent);
  lock_.CreateInstance(TID_MUTEX);
  npn_.reset(new CNpn(lock_));
}

NetcoreHarness::~NetcoreHarness() {
  // CNpn is torn down while the test component creator is still installed.
  npn_.reset();
  vmSetExtraComponentCreator(nullptr);
}

vmSmartPtr NetcoreHarness::NewConnection(int actionType, uint32_t mask) {
  vmSmartPtr c;
  c.CreateInstance(TID_QOS_CONTEXT);
  Context(c)->Open(actionType, mask, nullptr);
  Context(c)->PushLayer(TID_TEST_RECORDING_LAYER);
  return c;
}

RecordingLayer* NetcoreHarness::Layer(const vmSmartPtr& p) {
  return static_cast<RecordingLayer*>(Context(p)->GetTopLayer());
}

NetAddress NetcoreHarness::Loopback(uint16_t port) { return {htonl(INADDR_LOOPBACK), port}; }

bool NetcoreHarness::PumpUntil(const std::function<bool()>& done, unsigned timeoutMs) {
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    // Checks once more, so a condition met during the last wait still counts.
    if (GetTickCount64() >= deadline) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    // A fast sender keeps the queue full: look at the clock between batches.
    for (int i = 0; i < 256 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      cpRunTimersIfLate();
    }
    cpRunTimersIfLate();
  }
  return true;
}

void NetcoreHarness::PumpFor(unsigned ms) {
  PumpUntil([] { return false; }, ms);
}
