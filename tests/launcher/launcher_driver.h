// LauncherDriver: runs the test build of Brumar.exe (servers on 127.0.0.1) as a
// separate process and works its window from outside, as a user would: finds the
// window by its title, reads label texts, presses buttons with WM_COMMAND and answers
// message boxes by caption and text (through the window probe, limited to this process).
// Every wait is bounded.
#pragma once
#include <windows.h>

#include <string>

#include "tools/window_driver/window_probe.h"

constexpr char kLauncherTitle[] = "Brumar - Quenthera";
constexpr char kBoxCaption[] = "Quenthera";
constexpr unsigned kLauncherWaitMs = 30000;
// The status text of the shell's folder dialog (the launcher asks for one).
constexpr int kFolderStatusTextId = 0x3742;
// The test builds: the usual one, and one that shows the agreement page.
constexpr char kTestBuild[] = "launcher_bin";
constexpr char kAgreementBuild[] = "launcher_agree_bin";

class LauncherDriver {
 public:
  // build: the folder of the test build beside the test program.
  explicit LauncherDriver(const char* build = kTestBuild) : build_(build) {}
  ~LauncherDriver();
  LauncherDriver(const LauncherDriver&) = delete;
  LauncherDriver& operator=(const LauncherDriver&) = delete;

  // The test build's executable, beside the test program.
  std::string ExecutablePath() const;

  bool Start();
  HANDLE Process() const { return process_.hProcess; }
  DWORD ProcessId() const { return process_.dwProcessId; }
  // The process's first thread, which runs its window.
  DWORD ThreadId() const { return process_.dwThreadId; }
  // Waits until the process ended; its exit code, or -1 on time-out.
  int WaitForExit(unsigned ms = kLauncherWaitMs);
  bool Running() const;

  // The main window of this process (by title), or null.
  HWND MainWindow() const;
  // Waits until the skinned window is up: visible, 640 pixels wide, labels filled.
  bool WaitReady(unsigned ms = kLauncherWaitMs);
  std::string Label(int id) const;
  bool IsEnabled(int id) const;
  // Waits until the label reads text.
  bool WaitLabel(int id, const std::string& text, unsigned ms = kLauncherWaitMs);
  void Press(int id) const;

  // A message box of this process captioned caption: its text, once one is up.
  HWND WaitBox(unsigned ms = kLauncherWaitMs, const char* caption = kBoxCaption) const;
  static std::string BoxText(HWND box);
  // Waits for a box, checks nothing, answers it with the button id; its text.
  std::string Answer(int button, unsigned ms = kLauncherWaitMs, const char* caption = kBoxCaption) const;

  // A visible dialog of this process that holds the control, once one is up.
  HWND WaitDialog(int controlId, unsigned ms = kLauncherWaitMs) const;
  // The shell's folder dialog of this process (the dialog with its status text), once one
  // is up.
  HWND WaitFolderDialog(unsigned ms = kLauncherWaitMs) const;

  void Kill();

 private:
  std::string build_;
  PROCESS_INFORMATION process_{};
};

// The tests wait with the window probe's bounded poll.
using WindowProbe::WaitFor;
