/*
 * Makes the parent erase and repaint, at once, its client area lying under the control.
 */
#include "controls/repaint_under.h"

void RepaintParentUnder(HWND control) {
  HWND parent = GetParent(control);
  RECT under;
  GetWindowRect(control, &under);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&under), 2);
  InvalidateRect(parent, &under, TRUE);
  UpdateWindow(parent);
}
