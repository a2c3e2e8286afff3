/*
 * Lets the parent's skin show through the label's text and makes the parent redraw the area under
 * it after each text change.
 */
#include "controls/transparent_static.h"

#include "controls/repaint_under.h"

LRESULT CTransparentStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The base handles WM_SETTEXT first, so the repaint already sees the new text.
  LRESULT result = CStatic::WindowProc(message, wParam, lParam);
  if (message == WM_SETTEXT) RepaintParentUnder(m_hWnd);
  return result;
}

BOOL CTransparentStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (!IsCtlColorMessage(message)) {
    return CStatic::OnChildNotify(message, wParam, lParam, result);
  }
  // For a control-colour message, wParam is the label's DC. The null brush leaves its background
  // unpainted.
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kTextColor);
  *result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
  return TRUE;
}
