// CWnd stands for a window object. It is attached to at most one window, whose messages
// it receives through a subclassed window procedure and hands to virtual handlers. A
// window object passes the notifications its child controls send it (WM_COMMAND from a
// control, WM_DRAWITEM, WM_CTLCOLOR*) back to the control's own object first
// (reflection), so that a control can draw, colour and answer for itself.
#pragma once
#include <windows.h>

#include "framework/object.h"
#include "framework/text_string.h"

// WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC: a control asks its parent for colours.
inline bool IsCtlColorMessage(UINT message) {
  return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

// A window's text in the ANSI code page.
CString WindowText(HWND hwnd);

class CWnd : public CObject {
 public:
  CWnd() = default;
  // A window still attached goes with its object.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The window object attached to hwnd, or null.
  static CWnd* FromHandlePermanent(HWND hwnd);

  // Attaches to an existing window and routes its messages through WindowProc. Fails
  // when this object or that window already has a partner.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  // Gives the window its own procedure back and detaches from it.
  HWND UnsubclassWindow();
  BOOL DestroyWindow();
  // Centres a child in its parent, and a top-level window over its owner or, without a
  // visible owner, in the work area.
  void CenterWindow();

  // Sees a message of the running modal loop before it is translated and dispatched;
  // TRUE means that the message has been dealt with.
  virtual BOOL PreTranslateMessage(MSG* msg);

  HWND m_hWnd = nullptr;

 protected:
  // Creates a window and attaches to it.
  BOOL CreateEx(DWORD exStyle, const char* className, const char* text, DWORD style, const RECT& rect,
                HWND parent, HMENU menuOrId);

  // Every message of the window, except the reflected notifications that a child control
  // has answered. Overrides handle what they need and pass the rest to the base class.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Called once the window is known and before its messages arrive here.
  virtual void PreSubclassWindow();
  // WM_COMMAND; TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // A notification of this control reflected by its parent. Answer TRUE with *result to
  // keep it from the parent; FALSE lets the parent handle it as well.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // What the window did before it was subclassed.
  LRESULT DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static BOOL ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  WNDPROC super_ = nullptr;
};
