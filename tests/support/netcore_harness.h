// Runs the network core on the test's own thread: a network lock, CNpn (Winsock, the
// timer scheduler, the registry with its socket window, the collector) and a bounded
// message pump standing in for the worker thread's loop. RecordingLayer is a protocol
// layer of the tests' own that records everything a connection tells it.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netcore/counted_layer.h"
#include "netcore/npn.h"
#include "netcore/qos_context.h"
#include "netcore/smart_ptr.h"

constexpr uint32_t TID_TEST_RECORDING_LAYER = 0x2FF0;

class RecordingLayer : public nwCCountedLayer<> {
 public:
  RecordingLayer();
  ~RecordingLayer() override;
  bool OnConnected() override;
  bool OnHostUnreachable() override;
  bool OnEvent(uint32_t code) override;
  void OnCloseNotify() override;

  // Bytes it will still take; once spent it consumes nothing (unlimited by default).
  uint32_t consumeBudget = 0xFFFFFFFF;
  std::string received;
  std::vector<std::string> log;  // "connected", "event 1", "closed", ...
  std::function<void()> onDestroy;
  std::function<void()> onClosed;
  int Count(const std::string& entry) const;

 private:
  static uint32_t OnRaw(const void* data, uint32_t length, void* self);
};

class NetcoreHarness {
 public:
  NetcoreHarness();
  ~NetcoreHarness();

  bool Started() const { return npn_ && npn_->Started(); }
  // A new connection opened with the given action and event mask and the recording layer.
  vmSmartPtr NewConnection(int actionType, uint32_t mask);
  static cpCQoSContext* Context(const vmSmartPtr& p) { return p.As<cpCQoSContext>(); }
  static RecordingLayer* Layer(const vmSmartPtr& p);
  static NetAddress Loopback(uint16_t port);

  // Runs the message loop until done() or timeoutMs; answers done().
  bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs);
  void PumpFor(unsigned ms);

 private:
  vmSmartPtr lock_;
  std::unique_ptr<CNpn> npn_;
};
