// QZTDownloadV32.exe: the local download engine. The library starts it without
// arguments; it listens on 127.0.0.1:38006 and serves jobs until it has been idle for a
// while. A second copy started while one runs ends at once. Options may also come from
// the environment variable QZT_ENGINE_ARGS (space-separated, before the command line's):
// tests that start the engine through the library, which passes none, move it there.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/engine_config.h"
#include "engine/engine_log.h"
#include "engine/engine_server.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::vector<std::string> EnvironmentArgs() {
  char text[1024] = {};
  DWORD n = GetEnvironmentVariableA("QZT_ENGINE_ARGS", text, sizeof text);
  std::vector<std::string> args;
  if (n == 0 || n >= sizeof text) return args;
  std::string all(text, n);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find(' ', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  EngineConfig config;
  std::string error;
  std::vector<std::string> args = EnvironmentArgs();
  args.insert(args.end(), argv + 1, argv + argc);
  if (!ParseEngineArgs(args, &config, &error)) return 2;

  // One engine per port: the mutex outlives a killed copy only as long as its process.
  std::string mutexName = "QZTDownloadV32.Engine." + std::to_string(config.port);
  HANDLE single = CreateMutexA(nullptr, TRUE, mutexName.c_str());
  if (!single || GetLastError() == ERROR_ALREADY_EXISTS) return 1;

  CEngineLog log(ProgramFolder() + "QZTDownloadV32.log", config.logLimit);
  SetEngineLog(&log);
  EngineLog("start, port " + std::to_string(config.port));

  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    EngineLog("no Winsock");
    return 3;
  }
  int code = 4;
  {
    CEngineServer server(config);
    if (server.Listen())
      code = server.Run();
    else
      EngineLog("cannot listen on port " + std::to_string(config.port));
  }
  WSACleanup();
  EngineLog("end");
  SetEngineLog(nullptr);
  CloseHandle(single);
  return code;
}
