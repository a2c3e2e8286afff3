/*
 * Finds windows by walking every top-level window with EnumWindows and testing each one against a
 * Search. Match filters by owning process, by exact title, and, for dialog searches, by
 * visibility, the dialog class and a control id. It then either stops at the first hit or appends
 * it to a list. FindTopLevel, FindBox, FindDialogWith and AllBoxes differ only in the Search
 * fields they set, and a message box is found as a dialog holding the control kMessageId. Texts
 * are read with SendMessageTimeout, so a hung owner delays the caller by at most kTextTimeoutMs
 * per read.
 */
#include "tools/window_driver/window_probe.h"

#include <vector>

namespace WindowProbe {
namespace {

// SMTO_ABORTIFHUNG can end the wait sooner when the system already judges the owner hung.
constexpr UINT kTextTimeoutMs = 5000;
constexpr int kMaxText = 4096;
constexpr int kMessageId = 0xFFFF;

std::string WindowTitle(HWND window) {
  char title[512] = "";
  GetWindowTextA(window, title, sizeof title);
  return title;
}

std::string ClassOf(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

DWORD OwnerOf(HWND window) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  return owner;
}

// What a top-level window must have: a title (unless anyTitle), an owning process (0:
// any), and when dialogControl is not 0 it must be a visible dialog with that control.
// With all set, every such window is collected instead of the first one found.
struct Search {
  const std::string& title;
  bool anyTitle;
  DWORD processId;
  int dialogControl;
  HWND found;
  std::vector<HWND>* all = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (search->processId && OwnerOf(window) != search->processId) return TRUE;
  if (!search->anyTitle && WindowTitle(window) != search->title) return TRUE;
  if (search->dialogControl &&
      (!IsWindowVisible(window) || ClassOf(window) != "#32770" || !GetDlgItem(window, search->dialogControl)))
    return TRUE;
  if (search->all) {
    search->all->push_back(window);
    return TRUE;
  }
  search->found = window;
  // FALSE stops EnumWindows at the first match; the failure it then reports is ignored by Find.
  return FALSE;
}

// Search is taken by value, so found starts as the caller's nullptr and stays null when nothing
// matches.
HWND Find(Search search) {
  EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

std::string Utf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // n counts the terminating null, and 0 means the conversion failed; for example, L"ab" gives n =
  // 3, and the string is sized 3 and then cut to 2.
  if (n <= 0) return std::string();
  std::string utf8(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], n, nullptr, nullptr);
  utf8.resize(n - 1);
  return utf8;
}

HWND FindTopLevel(const std::string& title, DWORD processId) { return Find({title, false, processId, 0, nullptr}); }

HWND Control(HWND window, int id) { return window ? GetDlgItem(window, id) : nullptr; }

std::string TextAnsi(HWND control) {
  if (!control) return std::string();
  std::vector<char> text(kMaxText, '\0');
  if (!SendMessageTimeoutA(control, WM_GETTEXT, kMaxText, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           kTextTimeoutMs, nullptr))
    return std::string();
  // The last character is forced to null in case the control filled the whole buffer, so at most
  // kMaxText - 1 characters come back.
  text[kMaxText - 1] = '\0';
  return text.data();
}

std::string TextUtf8(HWND control) {
  if (!control) return std::string();
  std::vector<wchar_t> text(kMaxText, L'\0');
  if (!SendMessageTimeoutW(control, WM_GETTEXT, kMaxText, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           kTextTimeoutMs, nullptr))
    return std::string();
  text[kMaxText - 1] = L'\0';
  return Utf8(text.data());
}

bool Enabled(HWND control) { return control && IsWindowEnabled(control); }

bool Press(HWND window, int id) {
  if (!window) return false;
  // lParam carries the button's handle as a real click's notification does, and it is null when
  // the id has no control. The post returns at once, and the window's own thread handles the click
  // later.
  return PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id))) !=
         0;
}

HWND FindBox(const std::string& caption, DWORD processId) { return Find({caption, false, processId, kMessageId, nullptr}); }

HWND FindDialogWith(int controlId, DWORD processId) {
  // Static, so the reference member of Search names a string that outlives the call; anyTitle
  // makes its value irrelevant.
  static const std::string kNoTitle;
  return Find({kNoTitle, true, processId, controlId, nullptr});
}

HWND BoxMessage(HWND box) { return Control(box, kMessageId); }

std::vector<HWND> AllBoxes() {
  static const std::string kAnyTitle;
  std::vector<HWND> boxes;
  // processId 0 admits every process, and a non-null all makes Match collect every box instead of
  // stopping.
  Search search{kAnyTitle, true, 0, kMessageId, nullptr, &boxes};
  EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
  return boxes;
}

}  // namespace WindowProbe
