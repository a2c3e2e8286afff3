// A stand-in for the game's installer: it notes that it ran by creating
// "<its own path>.ran" and ends. Built with QZT_STAND_IN_STAYS_BUSY it stands for an
// installer that never becomes ready for input: it then sleeps without ever reading a
// window message, for at most a minute, so that a wait for its input-idle state never
// ends early.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string marker = std::string(path) + ".ran";
  HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
#ifdef QZT_STAND_IN_STAYS_BUSY
  for (int i = 0; i < 600; ++i) Sleep(100);
#endif
  return 0;
}
