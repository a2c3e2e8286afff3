// The engine program under Wine, driven over its protocol as the library drives it:
// the engine is started, one job of COUNT files goes to it in high-speed mode, and the
// time from the job's hand-over to its finish is measured (the engine's CPU time and
// memory are sampled from outside by scripts/bench-engine.sh). A stand-in for the
// library's engine path, built from the same protocol code.
//
// Usage: engine_bench.exe ENGINE_EXE PORT FOLDER URL COUNT [ENGINE_OPTION...]
//   COUNT 1: URL is the file's; otherwise URL holds one "%d" that numbers the files
//   from 0 (a printf pattern, e.g. http://127.0.0.1:8080/small/f%04d.bin).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "netcore/engine_messages.h"
#include "netcore/framing.h"

namespace {

constexpr uint32_t kJobId = 1;

bool SendAll(SOCKET s, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    int n = send(s, reinterpret_cast<const char*>(bytes.data()) + at, static_cast<int>(bytes.size() - at), 0);
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

SOCKET ConnectWithin(uint16_t port, int ms) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int waited = 0; waited < ms; waited += 50) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    closesocket(s);
    Sleep(50);
  }
  return INVALID_SOCKET;
}

// Reads messages until the job's finish (or an error); answers the finish's failed
// flag, or -1 when the engine went away or refused the job.
int WaitFinished(SOCKET s, int64_t* total) {
  std::vector<uint8_t> input;
  char buffer[65536];
  for (;;) {
    int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return -1;
    input.insert(input.end(), buffer, buffer + n);
    size_t at = 0;
    while (input.size() - at >= kFrameHeaderSize) {
      nwFrameHeader h = nwReadFrameHeader(&input[at]);
      if (input.size() - at - kFrameHeaderSize < h.payloadLength) break;
      const uint8_t* p = &input[at + kFrameHeaderSize];
      nwEngineJobAccepted accepted;
      nwEngineJobFinished finished;
      if (h.command == ENGINE_JOB_ACCEPTED && nwDecodeJobAccepted(p, h.payloadLength, &accepted))
        *total = accepted.totalBytes;
      if (h.command == ENGINE_JOB_ERROR) return -1;
      if (h.command == ENGINE_JOB_FINISHED && nwDecodeJobFinished(p, h.payloadLength, &finished))
        return static_cast<int>(finished.failed);
      at += kFrameHeaderSize + h.payloadLength;
    }
    input.erase(input.begin(), input.begin() + at);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: engine_bench ENGINE_EXE PORT FOLDER URL COUNT [OPTION...]\n");
    return 2;
  }
  std::string port = argv[2];
  std::string command = std::string("\"") + argv[1] + "\" --port=" + port;
  for (int i = 6; i < argc; ++i) command += std::string(" ") + argv[i];
  int count = std::atoi(argv[5]);
  std::vector<std::string> urls, names;
  for (int i = 0; i < count; ++i) {
    char url[1024];
    std::snprintf(url, sizeof url, argv[4], i);
    urls.push_back(count == 1 ? argv[4] : url);
    names.push_back(urls.back().substr(urls.back().find_last_of('/') + 1));
  }
  std::vector<nwEngineFile> files;
  for (int i = 0; i < count; ++i) files.push_back({{0, 0}, -1, argv[3], names[i].c_str(), urls[i].c_str()});

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION engine{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &engine)) {
    std::fprintf(stderr, "engine_bench: cannot start the engine\n");
    return 1;
  }
  SOCKET s = ConnectWithin(static_cast<uint16_t>(std::atoi(port.c_str())), 20000);
  int failed = -1;
  int64_t total = 0;
  ULONGLONG start = GetTickCount64();
  if (s != INVALID_SOCKET) {
    auto mode = nwEncodeJobMode(2);
    auto handle = nwEncodeJobHandle(kJobId);
    SendAll(s, nwBuildFramedMessage(kEngineCategory, ENGINE_JOB_MODE, mode.data(), static_cast<uint32_t>(mode.size())));
    SendAll(s, nwBuildFramedMessage(kEngineCategory, ENGINE_JOB_HANDLE, handle.data(), static_cast<uint32_t>(handle.size())));
    SendAll(s, nwEncodeFileListMessage({kJobId, "bench", static_cast<uint32_t>(files.size()), files.data()}));
    failed = WaitFinished(s, &total);
  }
  double seconds = (GetTickCount64() - start) / 1000.0;
  TerminateProcess(engine.hProcess, 0);
  WaitForSingleObject(engine.hProcess, 10000);
  if (failed != 0) {
    std::fprintf(stderr, "engine_bench: the job failed\n");
    return 1;
  }
  std::printf("%lld %.3f\n", static_cast<long long>(total), seconds);
  return 0;
}
