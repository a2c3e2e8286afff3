// The library's call interface under Wine, timed: one job from local web servers, by the
// direct path in high-speed mode (until the job is done) or in normal mode (for a number
// of seconds, reporting the bytes of every second), or by the engine path in high-speed
// mode: the library installs the engine from a local update server when it has none (or
// an older one), starts it and hands the job over, as in the launcher. Also a plain loop
// of 1024-byte recv calls over one GET, discarding, as the yardstick of what any reader
// in 1024-byte pieces reaches under Wine. The direct path's line also gives the longest
// gap between two 100 ms timer scans of the library's worker during the job.
//
// Usage: library_bench.exe high URL FOLDER
//        library_bench.exe normal URL FOLDER SECONDS
//        library_bench.exe engine UPDATE_PORT ENGINE_PORT FOLDER URL COUNT
//          COUNT 1: URL is the file's; otherwise URL holds one "%d" that numbers the
//          files from 0 (a printf pattern, e.g. http://127.0.0.1:8080/small/f%04d.bin)
//        library_bench.exe plain HOST PORT PATH
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/process_measure.h"
#include "downloadlib/download_lib.h"
#include "downloadlib/download_lib_thread.h"
#include "downloadlib/engine_downloader.h"
#include "downloadlib/job_manager.h"
#include "downloadlib/platform_downloader.h"
#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"

namespace {

// Reports go to a loopback port where nothing listens: the bench measures the transfer.
CJobDownloader* CreateDirect(CJobManager* owner) { return new CPlatFormDownloader(owner, new CPlatFormReporter("127.0.0.1", 9)); }
CJobDownloader* CreateNoEngine(CJobManager*) { return nullptr; }
const CJobManager::DownloaderFactory kDirectOnly = {CreateDirect, CreateNoEngine};

// The engine path's servers: the update server and the engine's port on 127.0.0.1; the
// engine goes where the product installs it.
EngineDownloaderSettings g_engineSettings;
CJobDownloader* CreateEngine(CJobManager* owner) { return new CEngineDownloader(owner, g_engineSettings); }
const CJobManager::DownloaderFactory kEngineFirst = {CreateDirect, CreateEngine};

// What one run fetches, and how.
struct JobPlan {
  enum Path { DIRECT_HIGH, DIRECT_NORMAL, ENGINE } path;
  std::vector<std::string> urls;
  std::string folder;
  int seconds = 0;  // normal mode: how long
};

struct Events {
  bool done = false;
  bool failed = false;
};

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_DOWNLOADLIB_EVENT) return DefWindowProcA(hwnd, msg, wp, lp);
  auto* events = reinterpret_cast<Events*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (wp == EV_JOB_DONE) events->done = true;
  if (wp == EV_JOB_STATUS) events->failed = true;
  return 0;
}

// A 100 ms timer on the library's worker: the longest time between two of its firings.
// Started and read under the library lock, as every component is touched.
class TickGaps {
 public:
  void Start() {
    cpCLockGuard guard(Lock());
    timer_.CreateInstance(TID_TIMER);
    timer_.As<cpCTimer>()->Start(100, OnTick, this, TIMER_ID_ANY, vmSmartPtr());
  }
  ULONGLONG Stop() {
    cpCLockGuard guard(Lock());
    timer_.As<cpCTimer>()->Stop();
    timer_.Reset();
    return longest_;
  }

 private:
  static cpCMutex* Lock() { return CDownloadLibThread::Instance()->JobManager()->Lock(); }
  static void OnTick(void* self) {
    auto* g = static_cast<TickGaps*>(self);
    ULONGLONG now = GetTickCount64();
    if (g->last_ && now - g->last_ > g->longest_) g->longest_ = now - g->last_;
    g->last_ = now;
  }
  vmSmartPtr timer_;
  ULONGLONG last_ = 0;
  ULONGLONG longest_ = 0;
};

// When the first body bytes were seen, and how many there were by then: the rate from
// there leaves out what comes before any data (size check, connect, opening budget).
struct FirstBytes {
  ULONGLONG at = 0;
  int64_t bytes = 0;
  void Look(JobHandle job) {
    if (at) return;
    JobProgress p{};
    GetJobProgress(job, &p);
    if (p.bytesDone <= 0) return;
    at = GetTickCount64();
    bytes = p.bytesDone;
  }
  double Rate(int64_t total, ULONGLONG end) const {
    return at && end > at ? (total - bytes) / 1e6 / ((end - at) / 1000.0) : 0;
  }
};

// Dispatches messages for ms, or until the job ended: its end is timed when it comes.
void Pump(DWORD ms, const Events& events, JobHandle job, FirstBytes* first) {
  // Wakes for messages and every 100 ms to look for the first bytes: more often, this
  // thread would compete with the worker for the wineserver.
  constexpr ULONGLONG kLookMs = 100;
  ULONGLONG end = GetTickCount64() + ms;
  MSG msg;
  for (ULONGLONG now; (now = GetTickCount64()) < end && !events.done && !events.failed;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min(end - now, kLookMs)), QS_ALLINPUT);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    first->Look(job);
  }
}

int RunJob(const JobPlan& plan) {
  const bool high = plan.path != JobPlan::DIRECT_NORMAL;
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LibraryBench";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  Events events;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&events));
  CJobManager::SetDownloaderFactory(plan.path == JobPlan::ENGINE ? &kEngineFirst : &kDirectOnly);
  if (StartDownloadLib(window) != DL_OK) return 1;
  JobHandle job = 0;
  CreateJob(&job, "bench");
  if (plan.path == JobPlan::ENGINE) SetJobEngineFlag(job);
  for (const std::string& url : plan.urls)
    if (AddJobFile(job, url.c_str(), plan.folder.c_str()) != DL_OK) return 1;
  TickGaps gaps;
  gaps.Start();
  double cpu0 = CpuSeconds();
  ULONGLONG t0 = GetTickCount64();
  StartJob(job, high ? 1 : 0);
  FirstBytes first;
  int64_t last = 0;
  int64_t afterFirst = 0;
  ULONGLONG firstEnd = 0;
  for (int second = 0; !events.done && !events.failed && (high || second < plan.seconds); ++second) {
    Pump(1000, events, job, &first);
    JobProgress p{};
    GetJobProgress(job, &p);
    if (!high) std::printf(" %lld", static_cast<long long>(p.bytesDone - last));
    last = p.bytesDone;
    if (second == 0) {  // the first second holds the size check and the opening budget
      afterFirst = p.bytesDone;
      firstEnd = GetTickCount64();
    }
  }
  ULONGLONG t1 = GetTickCount64();
  double seconds_ = (t1 - t0) / 1000.0;
  double cpu = CpuSeconds() - cpu0;
  ULONGLONG longestGap = gaps.Stop();
  JobProgress p{};
  GetJobProgress(job, &p);
  StopJob(job, 1);
  StopDownloadLib();
  if (events.failed) std::printf("job failed\n");
  if (plan.path == JobPlan::ENGINE) {
    std::printf("ours (library + engine) %8.1f MB/s  %6.2f CPU s  peak %.1f MiB  (%lld bytes in %.2f s)"
                "  from the first byte %.1f MB/s\n",
                p.bytesDone / 1e6 / seconds_, cpu, PeakMiB(), static_cast<long long>(p.bytesDone), seconds_,
                first.Rate(p.bytesDone, t1));
  } else if (high) {
    std::printf("ours (high speed)   %8.1f MB/s  %6.2f CPU s  peak %.1f MiB  (%lld bytes in %.2f s)  longest timer gap %llu ms"
                "  from the first byte %.1f MB/s\n",
                p.bytesDone / 1e6 / seconds_, cpu, PeakMiB(), static_cast<long long>(p.bytesDone), seconds_, longestGap,
                first.Rate(p.bytesDone, t1));
  } else {
    // One-second samples on this thread drift against the worker's ticks (two budgets
    // can fall into one sample), so the rate is taken over the whole run after the first.
    double rate = (last - afterFirst) / ((GetTickCount64() - firstEnd) / 1000.0);
    std::printf("\nours (normal mode): %.0f B/s after the first second, limit 393216\n", rate);
  }
  return events.failed ? 1 : 0;
}

int Plain(const char* host, int port, const char* path) {
  WSADATA d;
  WSAStartup(MAKEWORD(2, 2), &d);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = inet_addr(host);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  send(s, request.data(), static_cast<int>(request.size()), 0);
  char buffer[1024];
  long long total = 0;
  double cpu0 = CpuSeconds();
  ULONGLONG t0 = GetTickCount64();
  ULONGLONG firstAt = 0;
  long long firstBytes = 0;
  for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) {
    total += n;
    if (!firstAt) {
      firstAt = GetTickCount64();
      firstBytes = total;
    }
  }
  ULONGLONG t1 = GetTickCount64();
  double seconds = (t1 - t0) / 1000.0;
  double fromFirst = firstAt && t1 > firstAt ? (total - firstBytes) / 1e6 / ((t1 - firstAt) / 1000.0) : 0;
  std::printf("plain 1024-byte loop %8.1f MB/s  %6.2f CPU s  peak %.1f MiB  (%lld bytes in %.2f s)"
              "  from the first byte %.1f MB/s\n",
              total / 1e6 / seconds, CpuSeconds() - cpu0, PeakMiB(), total, seconds, fromFirst);
  closesocket(s);
  return 0;
}

// The engine path's job: the servers set up, COUNT URLs made from the pattern.
int RunEngineJob(int updatePort, int enginePort, const char* folder, const char* url, int count) {
  g_engineSettings.update.host = "127.0.0.1";
  g_engineSettings.update.port = static_cast<uint16_t>(updatePort);
  g_engineSettings.engineHost = "127.0.0.1";
  g_engineSettings.enginePort = static_cast<uint16_t>(enginePort);
  // The library starts the engine without arguments; the engine reads its port from here.
  SetEnvironmentVariableA("QZT_ENGINE_ARGS", ("--port=" + std::to_string(enginePort)).c_str());
  JobPlan plan{JobPlan::ENGINE, {}, folder};
  if (count == 1) plan.urls.push_back(url);
  for (int i = 0; count > 1 && i < count; ++i) {
    char numbered[1024];
    std::snprintf(numbered, sizeof numbered, url, i);
    plan.urls.push_back(numbered);
  }
  return RunJob(plan);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "high" && argc == 4) return RunJob({JobPlan::DIRECT_HIGH, {argv[2]}, argv[3]});
  if (mode == "normal" && argc == 5) return RunJob({JobPlan::DIRECT_NORMAL, {argv[2]}, argv[3], std::atoi(argv[4])});
  if (mode == "engine" && argc == 7)
    return RunEngineJob(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5], std::atoi(argv[6]));
  if (mode == "plain" && argc == 5) return Plain(argv[2], std::atoi(argv[3]), argv[4]);
  std::fprintf(stderr,
               "usage: library_bench high URL FOLDER | normal URL FOLDER SECONDS |"
               " engine UPDATE_PORT ENGINE_PORT FOLDER URL COUNT | plain HOST PORT PATH\n");
  return 2;
}
