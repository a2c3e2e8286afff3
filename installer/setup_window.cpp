/*
 * Builds and runs the installer window from a SetupCheck. Findings turns the check into text,
 * Populate creates the labels and two buttons, and RunSetupWindow owns the fonts and the message
 * loop. The window procedure reaches the shared WindowState through the window's user data, so
 * Install can set exitCode to 0 before the window is destroyed. Every other way out keeps 1.
 * WM_DESTROY posts the quit that ends the loop, and the fonts are deleted after it.
 */
#include "installer/setup_window.h"

#include <cwchar>
#include <vector>

namespace {

constexpr wchar_t kClassName[] = L"QuentheraSetupWindow";
constexpr wchar_t kTitle[] = L"Quenthera 설치";
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 230;
constexpr int kNamesShown = 5;

struct WindowState {
  HFONT text = nullptr;
  HFONT heading = nullptr;
  int exitCode = 1;
};

std::wstring Wide(const std::string& ansi) {
  if (ansi.empty()) return std::wstring();
  // The first call returns the wide length and the second fills the buffer. The byte count is
  // passed explicitly, so no terminator is added.
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &out[0], n);
  return out;
}

std::wstring Format(const wchar_t* format, int a, int b = 0) {
  wchar_t buffer[256];
  // Output is cut at 256 characters. Formats with a single conversion simply ignore b.
  std::swprintf(buffer, 256, format, a, b);
  return buffer;
}

// "a, b, c 외 2개": the first few names of a list.
std::wstring NameLine(const wchar_t* label, const std::vector<std::string>& names) {
  std::wstring line = label;
  // At most kNamesShown names are listed. With 7 names, five are shown and the suffix counts the
  // other 2.
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) line += (i ? L", " : L"") + Wide(names[i]);
  if (names.size() > kNamesShown) line += Format(L" 외 %d개", static_cast<int>(names.size() - kNamesShown));
  return line + L"\r\n";
}

std::wstring Findings(const SetupCheck& check) {
  switch (check.list) {
    case SetupCheck::List::Absent:
      return L"파일 목록(QuentheraSetup.lst)이 없어 받은 파일을 확인할 수 없습니다.";
    case SetupCheck::List::Invalid:
      return Format(L"파일 목록(QuentheraSetup.lst)의 %d번째 줄을 읽을 수 없습니다.", check.badLine);
    case SetupCheck::List::Read:
      break;
  }
  const FileCheckResult& r = check.result;
  if (r.AllPresent())
    return Format(L"다운로드한 파일 %d개를 모두 확인했습니다.\r\n[설치]를 누르면 설치를 시작합니다.", r.listed);
  // The unconfirmed count is listed minus ok, which covers both the missing and the wrong-size
  // names.
  std::wstring text = Format(L"다운로드한 파일 %d개 중 %d개를 확인하지 못했습니다.\r\n", r.listed, r.listed - r.ok);
  if (!r.missing.empty()) text += NameLine(L"없는 파일: ", r.missing);
  if (!r.wrongSize.empty()) text += NameLine(L"크기가 다른 파일: ", r.wrongSize);
  return text + L"런처에서 다시 다운로드해 주세요.";
}

HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y, int w, int h,
           int id, HFONT font) {
  HWND child = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages sent during CreateWindowExW, before RunSetupWindow stores the pointer. Only
  // the IDOK branch reads it.
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        MessageBoxW(window, L"시연용 설치 프로그램입니다.\r\n받은 파일을 확인했으며 실제로 설치하지는 않습니다.", kTitle,
                    MB_OK | MB_ICONINFORMATION);
        state->exitCode = 0;
        DestroyWindow(window);
      } else if (LOWORD(wParam) == IDCANCEL) {
        DestroyWindow(window);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Populate(HWND window, const WindowState& state, const std::string& folder, const SetupCheck& check) {
  Child(window, L"STATIC", L"퀜테라 게임 클라이언트 설치", SS_LEFT, 20, 16, 420, 26, -1, state.heading);
  Child(window, L"STATIC", L"설치 파일 위치: " + Wide(folder), SS_LEFT | SS_PATHELLIPSIS, 20, 52, 420, 18, -1,
        state.text);
  Child(window, L"STATIC", Findings(check), SS_LEFT, 20, 80, 420, 88, -1, state.text);
  HWND install = Child(window, L"BUTTON", L"설치", WS_TABSTOP | BS_DEFPUSHBUTTON, 250, 184, 90, 28, IDOK, state.text);
  Child(window, L"BUTTON", L"취소", WS_TABSTOP | BS_PUSHBUTTON, 350, 184, 90, 28, IDCANCEL, state.text);
  // Install is enabled only when every listed file matched, and AllPresent also needs at least one
  // listed file. Otherwise focus starts on Cancel.
  EnableWindow(install, check.result.AllPresent());
  SetFocus(GetDlgItem(window, check.result.AllPresent() ? IDOK : IDCANCEL));
}

}  // namespace

int RunSetupWindow(HINSTANCE instance, int show, const std::string& folder, const SetupCheck& check) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  // Failure here returns 1, the same code as Cancel.
  if (!RegisterClassExW(&wc)) return 1;

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  // AdjustWindowRectEx has turned the 460 by 230 client area into the outer size, which is centred
  // on the primary screen.
  HWND window = CreateWindowExW(0, kClassName, kTitle, style, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr,
                                instance, nullptr);
  if (!window) return 1;

  // Gulim: the Korean face that every Korean system has (and that Wine maps to a Korean font).
  WindowState state;
  state.text = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, HANGUL_CHARSET, 0, 0, 0, 0, L"Gulim");
  state.heading = CreateFontW(-19, 0, 0, 0, FW_BOLD, 0, 0, 0, HANGUL_CHARSET, 0, 0, 0, 0, L"Gulim");
  // state lives on this stack frame for the whole message loop, so the stored pointer stays valid
  // until the window is gone.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  Populate(window, state, folder, check);
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Gives this plain window dialog keys: Tab moves between the buttons and Escape arrives as
    // IDCANCEL.
    if (IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DeleteObject(state.text);
  DeleteObject(state.heading);
  return state.exitCode;
}
