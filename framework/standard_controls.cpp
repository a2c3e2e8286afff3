/*
 * Thin wrappers that send standard-control messages or call the scroll-bar functions on the
 * attached window, and that create static and scroll-bar controls through CWnd::CreateEx with the
 * control ID passed in the menu slot. A CButton answers its parent's reflected WM_DRAWITEM by
 * calling its own DrawItem and claiming the message, and it passes every other reflected
 * notification on to CWnd.
 */
#include "framework/standard_controls.h"

namespace {

// A child window's ID travels in CreateWindowEx's menu argument, so the integer is widened to
// pointer size before the cast.
HMENU AsControlId(UINT id) { return reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)); }

}  // namespace

int CButton::GetCheck() const { return static_cast<int>(SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }

void CButton::SetCheck(int state) { SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(state), 0); }

void CButton::DrawItem(DRAWITEMSTRUCT*) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  *result = TRUE;
  return TRUE;
}

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return parent && CreateEx(0, "STATIC", text, style, rect, parent->m_hWnd, AsControlId(id));
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return parent && CreateEx(0, "SCROLLBAR", "", style, rect, parent->m_hWnd, AsControlId(id));
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(
      SendMessageA(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
  ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
}

int CScrollBar::SetScrollPos(int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const {
  info->cbSize = sizeof *info;
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}
