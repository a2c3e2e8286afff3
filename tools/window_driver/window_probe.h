// Looks at and works the windows of another program from outside, as a person would:
// top-level windows by title, controls by id, message boxes by caption. Shared by the
// window_driver tool and the launcher's window tests. Every wait is bounded.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace WindowProbe {

constexpr unsigned kPollMs = 50;

// A wide text as UTF-8.
std::string Utf8(const wchar_t* wide);

// The first top-level window titled exactly title, of the process processId (0: of any
// process), or null. Hidden windows count: the caller decides what visible means.
HWND FindTopLevel(const std::string& title, DWORD processId = 0);
// The control of window with the given id, or null.
HWND Control(HWND window, int id);
// The control's text (WM_GETTEXT, bounded by a time-out should the owner hang): as the
// program's code page has it, or as UTF-8.
std::string TextAnsi(HWND control);
std::string TextUtf8(HWND control);
bool Enabled(HWND control);
// Presses a button the way its owner sees a click: WM_COMMAND/BN_CLICKED posted to the
// window, which also works for owner-drawn and skinned buttons and for message boxes.
bool Press(HWND window, int id);
// A visible message box (a #32770 dialog with a message text) captioned caption, of the
// process processId (0: of any process), or null.
HWND FindBox(const std::string& caption, DWORD processId = 0);
// The box's message text (its static control 0xFFFF).
HWND BoxMessage(HWND box);
// Every visible message box of any process and caption.
std::vector<HWND> AllBoxes();
// A visible dialog (#32770) of any title that has a control controlId, of the process
// processId (0: of any process), or null: for dialogs without a caption.
HWND FindDialogWith(int controlId, DWORD processId = 0);

// Polls done() every kPollMs until it holds (true) or ms passed (false).
template <class Done>
bool WaitFor(Done done, unsigned ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollMs);
  }
}

}  // namespace WindowProbe
