// Stands in for the engine program in the update tests: every start appends a line to
// "started.txt" beside the program, which then ends. Each build carries its own
// version resource (test_engine.rc.in).
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  char path[MAX_PATH] = {};
  if (GetModuleFileNameA(nullptr, path, MAX_PATH) == 0) return 1;
  std::string marker = path;
  marker = marker.substr(0, marker.find_last_of('\\') + 1) + "started.txt";
  FILE* f = std::fopen(marker.c_str(), "a");
  if (!f) return 1;
  std::fputs("started\n", f);
  std::fclose(f);
  return 0;
}
