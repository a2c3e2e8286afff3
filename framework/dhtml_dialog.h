// CDHtmlDialog stands for a dialog whose upper part shows an HTML page from the
// program's resources (type RT_HTML) in the system's web-browser control, hosted by the
// system's control host ("AtlAxWin" of atl.dll). Where that control cannot be created
// (no HTML engine installed), the page's text shows instead in a read-only scrolling
// text control in the same place. A mouse press on the page reaches OnPageMouseDown in
// the text fall-back.
#pragma once
#include "framework/dialog.h"

class CDHtmlDialog : public CDialog {
 public:
  CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent = nullptr);

  // The window showing the page (the browser's host or the text control), or null.
  HWND PageWindow() const { return page_; }
  BOOL HasBrowser() const { return browser_; }

 protected:
  // The base dialog's, then the page over the client area above the dialog's topmost
  // control.
  BOOL OnInitDialog() override;
  // A mouse press on the page; the base does nothing.
  virtual void OnPageMouseDown();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  class CPageText;

  RECT PageRect() const;
  BOOL CreateBrowser(const RECT& rect);
  BOOL CreateTextPage(const RECT& rect);

  UINT htmlResourceId_;
  HWND page_ = nullptr;
  BOOL browser_ = FALSE;
  CWnd* pageText_ = nullptr;
};
