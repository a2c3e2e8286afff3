// Window objects for the system's standard controls, to be subclassed onto a dialog's
// controls or created at run time:
// - CButton stands for a button; an owner-drawn one draws itself in DrawItem, which its
//   parent's WM_DRAWITEM reaches by reflection.
// - CStatic stands for a static control (text or picture).
// - CScrollBar stands for a scroll bar control.
// - CProgressCtrl stands for the common progress bar control.
#pragma once
#include "framework/wnd.h"

class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int state);

 protected:
  // Draws an owner-drawn button; the base draws nothing.
  virtual void DrawItem(DRAWITEMSTRUCT* item);

  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd {
 public:
  BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // A picture static's bitmap (SS_BITMAP); the caller keeps it. Answers the previous one.
  HBITMAP SetBitmap(HBITMAP bitmap);
};

class CScrollBar : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  // Answers the previous position.
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
};

class CProgressCtrl : public CWnd {};
