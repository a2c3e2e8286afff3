// CScrollImage: a static control that shows a window-sized slice of a tall bitmap,
// starting at a vertical offset that the owner changes when the user scrolls. White
// pixels are transparent, so whatever the parent painted underneath shows through.
#pragma once
#include <windows.h>

#include "framework/standard_controls.h"

class CScrollImage : public CStatic {
 public:
  static constexpr COLORREF kTransparentColor = RGB(255, 255, 255);

  // Set by the owner, which invalidates the control after changing them. The bitmap
  // stays the owner's.
  HBITMAP m_hBitmap = nullptr;
  int m_nScrollOffset = 0;
  int m_nBitmapHeight = 0;
  int m_nBitmapWidth = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();
};
