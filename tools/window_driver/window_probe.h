// Looks at and works the windows of another program from outside, as a person would:
// top-level windows by title, controls by id, message boxes by caption. Texts come back
// as UTF-8 whatever the other program's code page. Every wait is bounded.
#pragma once
#include <windows.h>

#include <string>

namespace WindowProbe {

constexpr unsigned kPollMs = 100;

// A wide text as UTF-8.
std::string Utf8(const wchar_t* wide);

// The first visible top-level window titled exactly title, or null.
HWND FindTopLevel(const std::string& title);
// The control of window with the given id, or null.
HWND Control(HWND window, int id);
// The control's text (WM_GETTEXT, bounded by a time-out should the owner hang).
std::string Text(HWND control);
bool Enabled(HWND control);
// Presses a button the way its owner sees a click: WM_COMMAND/BN_CLICKED posted to the
// button's parent, which also works for owner-drawn and skinned buttons.
bool Press(HWND window, int id);
// A visible dialog box (class #32770) titled caption, or null.
HWND FindBox(const std::string& caption);
// The message text of a message box (its static control 0xFFFF).
std::string BoxText(HWND box);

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
