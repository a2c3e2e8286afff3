#include "tools/window_driver/window_probe.h"

#include <vector>

namespace WindowProbe {
namespace {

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

struct Search {
  const std::string& title;
  DWORD processId;
  bool boxOnly;
  HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (search->processId && OwnerOf(window) != search->processId) return TRUE;
  if (WindowTitle(window) != search->title) return TRUE;
  if (search->boxOnly &&
      (!IsWindowVisible(window) || ClassOf(window) != "#32770" || !GetDlgItem(window, kMessageId)))
    return TRUE;
  search->found = window;
  return FALSE;
}

struct DialogSearch {
  int controlId;
  DWORD processId;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);
  if (OwnerOf(window) != search->processId || !IsWindowVisible(window) || ClassOf(window) != "#32770") return TRUE;
  if (!GetDlgItem(window, search->controlId)) return TRUE;
  search->found = window;
  return FALSE;
}

HWND Find(const std::string& title, DWORD processId, bool boxOnly) {
  Search search{title, processId, boxOnly, nullptr};
  EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

std::string Utf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string utf8(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], n, nullptr, nullptr);
  utf8.resize(n - 1);
  return utf8;
}

HWND FindTopLevel(const std::string& title, DWORD processId) { return Find(title, processId, false); }

HWND Control(HWND window, int id) { return window ? GetDlgItem(window, id) : nullptr; }

std::string TextAnsi(HWND control) {
  if (!control) return std::string();
  std::vector<char> text(kMaxText, '\0');
  if (!SendMessageTimeoutA(control, WM_GETTEXT, kMaxText, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           kTextTimeoutMs, nullptr))
    return std::string();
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
  return PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id))) !=
         0;
}

HWND FindBox(const std::string& caption, DWORD processId) { return Find(caption, processId, true); }

HWND BoxMessage(HWND box) { return Control(box, kMessageId); }

HWND FindDialogWith(int controlId, DWORD processId) {
  DialogSearch search{controlId, processId, nullptr};
  EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace WindowProbe
