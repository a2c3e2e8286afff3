#include "tools/window_driver/window_probe.h"

#include <vector>

namespace WindowProbe {
namespace {

constexpr UINT kTextTimeoutMs = 5000;
constexpr int kMaxText = 4096;

std::wstring Wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
  wide.resize(n - 1);
  return wide;
}

std::wstring TitleOf(HWND window) {
  wchar_t title[512] = L"";
  GetWindowTextW(window, title, 512);
  return title;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return name;
}

struct Search {
  std::wstring title;
  bool dialogOnly;
  HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(window) || TitleOf(window) != search->title) return TRUE;
  if (search->dialogOnly && ClassOf(window) != L"#32770") return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindVisible(const std::string& title, bool dialogOnly) {
  Search search{Wide(title), dialogOnly, nullptr};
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

HWND FindTopLevel(const std::string& title) { return FindVisible(title, false); }

HWND Control(HWND window, int id) { return window ? GetDlgItem(window, id) : nullptr; }

std::string Text(HWND control) {
  if (!control) return std::string();
  std::vector<wchar_t> text(kMaxText, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, kMaxText, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           kTextTimeoutMs, &copied))
    return std::string();
  text[kMaxText - 1] = L'\0';
  return Utf8(text.data());
}

bool Enabled(HWND control) { return control && IsWindowEnabled(control); }

bool Press(HWND window, int id) {
  HWND button = Control(window, id);
  if (!button) return false;
  return PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != 0;
}

HWND FindBox(const std::string& caption) { return FindVisible(caption, true); }

std::string BoxText(HWND box) { return Text(Control(box, 0xFFFF)); }

}  // namespace WindowProbe
