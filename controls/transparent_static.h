// CTransparentStatic: a text label without a background of its own. It draws its text
// in a fixed light colour straight over the parent's skin and has the parent repaint
// the area under it whenever its text changes, so that no trace of the old text stays.
#pragma once
#include <windows.h>

#include "framework/standard_controls.h"

class CTransparentStatic : public CStatic {
 public:
  static constexpr COLORREF kTextColor = RGB(0xEF, 0xEF, 0xEF);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
