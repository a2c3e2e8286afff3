/*
 * Keeps a process-wide map from window handle to window object and sends each attached window's
 * messages through StaticWndProc. StaticWndProc looks up the object and offers WM_COMMAND and
 * WM_DRAWITEM to the sending control's object before the parent sees them, then calls the virtual
 * WindowProc. Subclassing swaps in StaticWndProc and remembers the old procedure in super_, which
 * DefaultWindowProc forwards to. WM_NCDESTROY restores that procedure and drops the map entry, so
 * DestroyWindow and the destructor detach the object on the way.
 */
#include "framework/wnd.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Window objects by handle. Windows live on the UI thread only, so no lock is needed.
std::unordered_map<HWND, CWnd*>& Attached() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

// The control that a parent's notification comes from, or null for other messages.
HWND NotifyingChild(UINT message, LPARAM lParam) {
  // For WM_COMMAND, lParam is the sending control, or null for menus and accelerators, which
  // ReflectToChild then ignores.
  if (message == WM_COMMAND) return reinterpret_cast<HWND>(lParam);
  if (message != WM_DRAWITEM) return nullptr;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  // Menus have no item window, so their owner-draw requests stay with the parent.
  return item->CtlType == ODT_MENU ? nullptr : item->hwndItem;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

CString WindowText(HWND hwnd) {
  // One byte over the reported length leaves room for the terminator; the string is then cut to
  // what GetWindowTextA actually copied, which may be shorter.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(hwnd, &text[0], static_cast<int>(text.size()))));
  return CString(std::move(text));
}

CWnd::~CWnd() { DestroyWindow(); }

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto found = Attached().find(hwnd);
  return found == Attached().end() ? nullptr : found->second;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // Refuses a second window for this object and a window that already has an object, keeping the
  // map one-to-one.
  if (m_hWnd || !IsWindow(hwnd) || FromHandlePermanent(hwnd)) return FALSE;
  m_hWnd = hwnd;
  // The map entry and m_hWnd are set before the procedure is swapped, so messages that arrive once
  // StaticWndProc is in place already find this object.
  Attached()[hwnd] = this;
  PreSubclassWindow();
  super_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWndProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent && SubclassWindow(GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  if (!hwnd) return nullptr;
  // Someone who subclassed the window after us still calls our procedure: leave it.
  if (GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::StaticWndProc)) {
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super_));
  }
  Attached().erase(hwnd);
  m_hWnd = nullptr;
  super_ = nullptr;
  return hwnd;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // WM_NCDESTROY detaches this object on the way.
  return ::DestroyWindow(m_hWnd);
}

void CWnd::CenterWindow() {
  RECT window;
  GetWindowRect(m_hWnd, &window);
  RECT area;
  HWND parent = GetParent(m_hWnd);
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  // A child is centred in its parent's client area converted to screen coordinates, and the origin
  // is mapped back afterwards, since SetWindowPos takes a child's position in its parent's client
  // coordinates.
  if (GetWindowLongPtrA(m_hWnd, GWL_STYLE) & WS_CHILD) {
    GetClientRect(parent, &area);
    MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
  } else if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    GetWindowRect(owner, &area);
  } else {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  }
  // Example: a window 400 wide in an area 1000 wide starting at x=100 lands at 100 + (1000 - 400)
  // / 2 = 400.
  POINT origin{area.left + (Width(area) - Width(window)) / 2, area.top + (Height(area) - Height(window)) / 2};
  if (GetWindowLongPtrA(m_hWnd, GWL_STYLE) & WS_CHILD) ScreenToClient(parent, &origin);
  SetWindowPos(m_hWnd, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* text, DWORD style, const RECT& rect,
                    HWND parent, HMENU menuOrId) {
  HWND hwnd = CreateWindowExA(exStyle, className, text, style, rect.left, rect.top, Width(rect), Height(rect),
                              parent, menuOrId, GetModuleHandleA(nullptr), nullptr);
  if (!hwnd) return FALSE;
  // A window that cannot be attached is destroyed again, so no window is left without an object.
  if (SubclassWindow(hwnd)) return TRUE;
  ::DestroyWindow(hwnd);
  return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
  LRESULT result = 0;
  // Colours are asked of the control after the parent's own handler has had the chance
  // to call this base first, so that a parent can still change what the control chose.
  if (IsCtlColorMessage(message) && ReflectToChild(reinterpret_cast<HWND>(lParam), message, wParam, lParam, &result)) {
    return result;
  }
  return DefaultWindowProc(message, wParam, lParam);
}

void CWnd::PreSubclassWindow() {}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

LRESULT CWnd::DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A handler may have destroyed the window before passing the message on.
  if (!super_) return 0;
  return CallWindowProcA(super_, m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(hwnd);
  if (!wnd) return DefWindowProcA(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // super_ is read before UnsubclassWindow clears it, so the old procedure still receives
    // WM_NCDESTROY.
    WNDPROC super = wnd->super_;
    wnd->UnsubclassWindow();
    return CallWindowProcA(super, hwnd, message, wParam, lParam);
  }
  LRESULT result = 0;
  if (ReflectToChild(NotifyingChild(message, lParam), message, wParam, lParam, &result)) return result;
  return wnd->WindowProc(message, wParam, lParam);
}

BOOL CWnd::ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CWnd* control = child ? FromHandlePermanent(child) : nullptr;
  return control && control->OnChildNotify(message, wParam, lParam, result);
}
