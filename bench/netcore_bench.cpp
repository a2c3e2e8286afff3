// Receive throughput of the network core under Wine, beside a plain blocking loop of
// 1024-byte recv calls (each recv costs about the same whatever its size, so the plain
// loop bounds what any reader in 1024-byte pieces can do). Also reports the longest gap
// between two 100 ms timer scans during the transfer, and the per-second rate of an
// OwnReceiveOnly connection limited to 393216 bytes per second.
//
// Usage: netcore_bench.exe PORT   (a peer on 127.0.0.1:PORT sends a body and closes)
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/process_measure.h"
#include "netcore/counted_layer.h"
#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"
#include "netcore/npn.h"
#include "netcore/qos.h"
#include "netcore/qos_context.h"

namespace {

// This is the component id for which CreateBenchComponent builds a DiscardLayer; Connect pushes it
// onto each context.
constexpr uint32_t TID_BENCH_LAYER = 0x2FF1;
// This is the OwnReceiveOnly run's receive limit in bytes per second, and each one-second count in
// the report is compared with it.
constexpr int kLimit = 393216;
// LimitedConnection pumps half a second past this many seconds, so the last one-second sample is
// still taken.
constexpr int kLimitedSeconds = 6;

// Counts and discards everything; notes the close.
class DiscardLayer : public nwCCountedLayer<> {
 public:
  // Registers OnRaw for the connection's raw data, so every block received passes through the byte
  // count.
  DiscardLayer() { Dispatcher().AddRawHandler(OnRaw, this); }
  bool OnConnected() override { return true; }
  void OnCloseNotify() override { closed = true; }

  unsigned long long bytes = 0;
  bool closed = false;

 private:
  // Adds the block's length to bytes and returns the full length n; the data itself is dropped.
  static uint32_t OnRaw(const void*, uint32_t n, void* self) {
    static_cast<DiscardLayer*>(self)->bytes += n;
    return n;
  }
};

// main installs this with vmSetExtraComponentCreator; it returns nullptr for every id but the
// bench layer.
vmIUnknown* CreateBenchComponent(uint32_t id) { return id == TID_BENCH_LAYER ? new DiscardLayer() : nullptr; }

sockaddr_in Peer(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

struct Result {
  unsigned long long bytes;
  double seconds;
  double cpu;
};

void Report(const char* name, const Result& r) {
  // CPU cost is given per GiB (2^30 bytes) and throughput in decimal MB. The gib check keeps an
  // empty transfer from dividing by zero.
  double gib = r.bytes / 1073741824.0;
  std::printf("%-28s %8.1f MB/s  %6.2f CPU s/GiB  (%llu bytes in %.2f s)\n", name, r.bytes / 1e6 / r.seconds,
              gib > 0 ? r.cpu / gib : 0.0, r.bytes, r.seconds);
}

// nonBlocking: the socket is non-blocking as the connection's is, and select()
// waits whenever it is empty.
Result PlainLoop(uint16_t port, bool nonBlocking) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = Peer(port);
  connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  u_long mode = nonBlocking ? 1 : 0;
  ioctlsocket(s, FIONBIO, &mode);
  char buffer[1024];
  unsigned long long total = 0;
  double cpu0 = CpuSeconds();
  ULONGLONG t0 = GetTickCount64();
  for (;;) {
    int n = recv(s, buffer, sizeof buffer, 0);
    if (n > 0) {
      total += n;
      continue;
    }
    // A zero return means the peer closed, and it ends the loop, as does any error other than
    // WSAEWOULDBLOCK. Only that one, on the non-blocking socket, waits in select with no timeout
    // until data is readable.
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) break;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    select(0, &readable, nullptr, nullptr, nullptr);
  }
  Result r{total, (GetTickCount64() - t0) / 1000.0, CpuSeconds() - cpu0};
  closesocket(s);
  return r;
}

struct TickGaps {
  ULONGLONG last = 0;
  ULONGLONG longest = 0;
  // The first firing only records its time, because last is still 0; after that the longest gap is
  // kept. For example, firings at 1000, 1100 and 1350 ms give 250.
  static void OnTick(void* self) {
    auto* g = static_cast<TickGaps*>(self);
    ULONGLONG now = GetTickCount64();
    if (g->last && now - g->last > g->longest) g->longest = now - g->last;
    g->last = now;
  }
};

// The worker thread's loop: dispatch, and run late timers after every message.
void PumpUntil(const bool& done, ULONGLONG deadline) {
  MSG msg;
  while (!done && GetTickCount64() < deadline) {
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // With no message queued, this waits up to 10 ms for one and then runs the timers that are
      // due, so timers keep firing while the queue is idle.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      cpRunTimersIfLate();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    cpRunTimersIfLate();
  }
}

vmSmartPtr Connect(uint16_t port, int action) {
  vmSmartPtr c;
  c.CreateInstance(TID_QOS_CONTEXT);
  auto* ctx = c.As<cpCQoSContext>();
  ctx->Open(action, QOS_EVENT_CONNECT_FAILED | QOS_EVENT_CLOSE, nullptr);
  ctx->PushLayer(TID_BENCH_LAYER);
  if (action == QOS_ACTION_OWN_RECEIVE_ONLY) ctx->SetActionLimit(QOS_DIRECTION_RECEIVE, &kLimit);
  NetAddress to{htonl(INADDR_LOOPBACK), port};
  ctx->Connect(&to);
  return c;
}

// The cast relies on the top layer being the DiscardLayer that Connect pushed.
DiscardLayer* LayerOf(const vmSmartPtr& c) { return static_cast<DiscardLayer*>(c.As<cpCQoSContext>()->GetTopLayer()); }

Result HighConnection(uint16_t port, ULONGLONG* longestGap) {
  TickGaps gaps;
  vmSmartPtr timer;
  timer.CreateInstance(TID_TIMER);
  // The timer starts before the connection is made, so the gaps also cover connecting, and it is
  // stopped only after the pump ends.
  timer.As<cpCTimer>()->Start(100, TickGaps::OnTick, &gaps, TIMER_ID_ANY, vmSmartPtr());
  double cpu0 = CpuSeconds();
  ULONGLONG t0 = GetTickCount64();
  vmSmartPtr c = Connect(port, QOS_ACTION_HIGH);
  // Pumps until the layer notes the peer's close, which is read through the reference on every
  // pass, or until 600000 ms (ten minutes) have gone.
  PumpUntil(LayerOf(c)->closed, t0 + 600000);
  Result r{LayerOf(c)->bytes, (GetTickCount64() - t0) / 1000.0, CpuSeconds() - cpu0};
  timer.As<cpCTimer>()->Stop();
  *longestGap = gaps.longest;
  return r;
}

struct SecondRates {
  vmSmartPtr connection;
  unsigned long long lastBytes = 0;
  std::vector<unsigned long long> perSecond;
  static void OnSecond(void* self) {
    auto* s = static_cast<SecondRates*>(self);
    // Each one-second firing stores the bytes received since the previous firing.
    unsigned long long now = LayerOf(s->connection)->bytes;
    s->perSecond.push_back(now - s->lastBytes);
    s->lastBytes = now;
  }
};

void LimitedConnection(uint16_t port) {
  SecondRates rates;
  rates.connection = Connect(port, QOS_ACTION_OWN_RECEIVE_ONLY);
  vmSmartPtr timer;
  timer.CreateInstance(TID_TIMER);
  timer.As<cpCTimer>()->Start(1000, SecondRates::OnSecond, &rates, TIMER_ID_ANY, vmSmartPtr());
  bool never = false;
  // never stays false, so only the deadline ends the pump. 6 × 1000 + 500 = 6500 ms leaves room
  // for six one-second samples.
  PumpUntil(never, GetTickCount64() + kLimitedSeconds * 1000 + 500);
  timer.As<cpCTimer>()->Stop();
  std::printf("OwnReceiveOnly at %d B/s, bytes per second:", kLimit);
  unsigned long long most = 0;
  for (unsigned long long b : rates.perSecond) {
    std::printf(" %llu", b);
    if (b > most) most = b;
  }
  std::printf("\n  highest second: %llu (%s the limit)\n", most, most <= static_cast<unsigned long long>(kLimit) ? "within" : "OVER");
  rates.connection.As<cpCQoSContext>()->Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: netcore_bench PORT\n");
    return 2;
  }
  uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
  vmSetExtraComponentCreator(CreateBenchComponent);
  vmSmartPtr lock;
  lock.CreateInstance(TID_MUTEX);
  int rc = 0;
  {
    // The network core lives for this block. Each measurement connects afresh to the same peer
    // port, so the peer has to send one body per connection.
    CNpn npn(lock);
    if (!npn.Started()) return 1;
    Result plain = PlainLoop(port, false);
    Report("plain 1024-byte recv loop", plain);
    Report("  same, non-blocking socket", PlainLoop(port, true));
    ULONGLONG gap = 0;
    Result high = HighConnection(port, &gap);
    Report("High connection", high);
    std::printf("  longest gap between 100 ms timer scans: %llu ms\n", gap);
    std::printf("  connection / plain loop: %.2f of the throughput\n",
                (high.bytes / high.seconds) / (plain.bytes / plain.seconds));
    LimitedConnection(port);
    std::printf("peak working set: %.1f MiB\n", PeakMiB());
    // The exit code is 1 when the High connection received a different byte count from the
    // blocking plain loop.
    if (high.bytes != plain.bytes) rc = 1;
  }
  return rc;
}
