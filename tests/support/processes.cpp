/*
 * Finds processes by executable name in a Toolhelp process snapshot, compared case-insensitively,
 * and ends them or reports whether any run.
 */
#include "tests/support/processes.h"

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

namespace {

std::vector<DWORD> ProcessesNamed(const char* exeName) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (lstrcmpiA(entry.szExeFile, exeName) == 0) ids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

}  // namespace

int KillProcessesNamed(const char* exeName) {
  int killed = 0;
  for (DWORD id : ProcessesNamed(exeName)) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) continue;
    // Exit code 9. A process that cannot be opened or terminated is not counted, but one still
    // running after the 5 s wait is.
    if (TerminateProcess(process, 9)) {
      WaitForSingleObject(process, 5000);
      ++killed;
    }
    CloseHandle(process);
  }
  return killed;
}

bool ProcessRuns(const char* exeName) { return !ProcessesNamed(exeName).empty(); }
