// window_driver: one step of a walk through another program's window, for scripts.
// Prints what it read (UTF-8) on standard output; exit status 0 when the step held,
// 1 when it did not (or its wait ran out), 2 on a usage error.
//
//   window_driver wait-window TITLE MS         a visible window TITLE with a size
//   window_driver wait-gone TITLE MS           no visible window TITLE any more
//   window_driver text TITLE ID                the control's text
//   window_driver wait-text TITLE ID TEXT MS   until the control reads TEXT
//   window_driver wait-enabled TITLE ID 0|1 MS until the control is disabled/enabled
//   window_driver press TITLE ID               presses button ID
//   window_driver box CAPTION MS               waits for a message box, prints its text
//   window_driver boxes                        every message box up: "CAPTION: TEXT"
//   window_driver answer CAPTION BUTTON MS     the same, then presses BUTTON (IDYES = 6...)
//   window_driver controls TITLE ID...         one line per control: id, on/off, text
//   window_driver dialog ID BUTTON MS          waits for a dialog of any title with the
//                                              control ID, prints its text, presses BUTTON
//   window_driver minimize TITLE               minimises the window
//   window_driver state TITLE                  "iconic" or "normal", then "foreground" or
//                                              "background"
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/window_driver/window_probe.h"

namespace {

using Args = std::vector<std::string>;

Args CommandLineArgs() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  Args args;
  for (int i = 1; wide && i < count; ++i) args.push_back(WindowProbe::Utf8(wide[i]));
  if (wide) LocalFree(wide);
  return args;
}

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

int Status(bool held) { return held ? 0 : 1; }

unsigned Ms(const std::string& text) { return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10)); }
int Id(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 0)); }

HWND ShownWindow(const std::string& title) {
  HWND window = WindowProbe::FindTopLevel(title);
  RECT r{};
  if (!window || !IsWindowVisible(window) || !GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return nullptr;
  return window;
}

int WaitWindow(const Args& a) {
  HWND window = nullptr;
  bool held = WindowProbe::WaitFor([&] { return (window = ShownWindow(a[1])) != nullptr; }, Ms(a[2]));
  if (held) {
    RECT r{};
    GetWindowRect(window, &r);
    Print(std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
  }
  return Status(held);
}

int WaitGone(const Args& a) {
  return Status(WindowProbe::WaitFor(
      [&] {
        HWND window = WindowProbe::FindTopLevel(a[1]);
        return !window || !IsWindowVisible(window);
      },
      Ms(a[2])));
}

HWND ControlOf(const std::string& title, const std::string& id) {
  return WindowProbe::Control(WindowProbe::FindTopLevel(title), Id(id));
}

int Text(const Args& a) {
  HWND control = ControlOf(a[1], a[2]);
  Print(WindowProbe::TextUtf8(control));
  return Status(control != nullptr);
}

int WaitText(const Args& a) {
  std::string last;
  bool held = WindowProbe::WaitFor([&] { return (last = WindowProbe::TextUtf8(ControlOf(a[1], a[2]))) == a[3]; }, Ms(a[4]));
  Print(last);
  return Status(held);
}

int WaitEnabled(const Args& a) {
  const bool wanted = a[3] == "1";
  return Status(WindowProbe::WaitFor(
      [&] {
        HWND control = ControlOf(a[1], a[2]);
        return control && WindowProbe::Enabled(control) == wanted;
      },
      Ms(a[4])));
}

int Press(const Args& a) { return Status(WindowProbe::Press(WindowProbe::FindTopLevel(a[1]), Id(a[2]))); }

HWND WaitBox(const std::string& caption, unsigned ms) {
  HWND box = nullptr;
  WindowProbe::WaitFor([&] { return (box = WindowProbe::FindBox(caption)) != nullptr; }, ms);
  return box;
}

int Box(const Args& a) {
  HWND box = WaitBox(a[1], Ms(a[2]));
  if (box) Print(WindowProbe::TextUtf8(WindowProbe::BoxMessage(box)));
  return Status(box != nullptr);
}

// Each box's caption and text; a window's caption is its text too.
int Boxes(const Args&) {
  for (HWND box : WindowProbe::AllBoxes())
    Print(WindowProbe::TextUtf8(box) + ": " + WindowProbe::TextUtf8(WindowProbe::BoxMessage(box)));
  return 0;
}

// Prints the text of the dialog's control textId, presses its button and waits (ms) until
// the dialog is gone.
int ReadAndPress(HWND dialog, int textId, int button, unsigned ms) {
  if (!dialog) return 1;
  Print(WindowProbe::TextUtf8(WindowProbe::Control(dialog, textId)));
  if (!WindowProbe::Press(dialog, button)) return 1;
  return Status(WindowProbe::WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, ms));
}

int Answer(const Args& a) { return ReadAndPress(WaitBox(a[1], Ms(a[3])), 0xFFFF, Id(a[2]), Ms(a[3])); }

int Controls(const Args& a) {
  HWND window = WindowProbe::FindTopLevel(a[1]);
  for (size_t i = 2; i < a.size(); ++i) {
    HWND control = WindowProbe::Control(window, Id(a[i]));
    if (!control) {
      Print(a[i] + " missing");
      continue;
    }
    Print(a[i] + (WindowProbe::Enabled(control) ? " on " : " off ") + WindowProbe::TextUtf8(control));
  }
  return Status(window != nullptr);
}

int Dialog(const Args& a) {
  HWND dialog = nullptr;
  WindowProbe::WaitFor([&] { return (dialog = WindowProbe::FindDialogWith(Id(a[1]))) != nullptr; }, Ms(a[3]));
  return ReadAndPress(dialog, Id(a[1]), Id(a[2]), Ms(a[3]));
}

int Minimize(const Args& a) {
  HWND window = WindowProbe::FindTopLevel(a[1]);
  if (!window) return 1;
  ShowWindow(window, SW_MINIMIZE);
  return Status(WindowProbe::WaitFor([&] { return IsIconic(window) != FALSE; }, 5000));
}

int State(const Args& a) {
  HWND window = WindowProbe::FindTopLevel(a[1]);
  if (!window) return 1;
  Print(std::string(IsIconic(window) ? "iconic" : "normal") +
        (GetForegroundWindow() == window ? " foreground" : " background"));
  return 0;
}

struct Command {
  const char* name;
  size_t minArgs;  // the command's name included
  int (*run)(const Args&);
};

const Command kCommands[] = {
    {"wait-window", 3, WaitWindow}, {"wait-gone", 3, WaitGone},     {"text", 3, Text},
    {"wait-text", 5, WaitText},     {"wait-enabled", 5, WaitEnabled}, {"press", 3, Press},
    {"box", 3, Box},                {"answer", 4, Answer},          {"controls", 2, Controls},
    {"dialog", 4, Dialog},          {"minimize", 2, Minimize},      {"state", 2, State},
    {"boxes", 1, Boxes},
};

}  // namespace

int main() {
  const Args args = CommandLineArgs();
  for (const Command& command : kCommands)
    if (!args.empty() && args[0] == command.name && args.size() >= command.minArgs) {
      int status = command.run(args);
      std::fflush(stdout);
      return status;
    }
  std::fputs("usage: window_driver wait-window|wait-gone|text|wait-text|wait-enabled|press|box|boxes|answer|controls|dialog|minimize|state ...\n",
             stderr);
  return 2;
}
