// CSkinProgress: the progress bar of the skinned windows. Once it has a bar image it
// paints its filled part by tiling that image, over an optional background image,
// instead of drawing the standard bar; without one the standard control paints itself.
// The owner writes the bounds, range and position fields directly (and sends the
// control's own PBM_SETRANGE and PBM_SETPOS as well).
#pragma once
#include <windows.h>

#include "framework/standard_controls.h"
#include "framework/text_string.h"

class CSkinProgress : public CProgressCtrl {
 public:
  CSkinProgress() = default;
  ~CSkinProgress() override;

  // The images stay the caller's: a previous one is let go, not deleted. A null image
  // removes it. Both redraw the bar and answer TRUE.
  BOOL SetBarImage(HBITMAP bitmap);
  BOOL SetBackgroundImage(HBITMAP bitmap);
  // Kept for the owner; the bar does not draw a label.
  void SetLabelFormat(const char* format) { labelFormat_ = format; }
  const CString& LabelFormat() const { return labelFormat_; }

  int m_nLower = 0;
  int m_nUpper = 100;
  // The full scale of the drawing.
  int m_nRange = 100;
  int m_nPos = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // A caller's bitmap with the palette made for it.
  struct Picture {
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    SIZE size{};
    void Set(HBITMAP image);
  };

  void Paint();
  void DrawFilled(HDC dc, SIZE inner, int filled) const;

  Picture bar_;
  Picture background_;
  CString labelFormat_;
  // The filled width last painted, to notice when the bar shrinks.
  int paintedWidth_ = 0;
};
