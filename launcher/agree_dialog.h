// CAgreeHtmlDlg: the agreement page on the terms of the high-speed download, shown as a
// child of the main window when the build switches it on. Agree enables the main
// window's commands; Exit closes the main window (through its confirmation). Dragging
// the page drags the main window along; key presses inside it do nothing.
#pragma once
#include "controls/transparent_static.h"
#include "framework/dhtml_dialog.h"

class CQZTDownloaderDlg;

class CAgreeHtmlDlg : public CDHtmlDialog {
 public:
  CAgreeHtmlDlg();

  // Places and shows the caption under the page, in the main window's notice font.
  void ShowPage(CQZTDownloaderDlg* mainWindow);

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPageMouseDown() override;

 private:
  void OnAgree();
  void OnExit();

  CTransparentStatic caption_;
  CString captionText_;
  CQZTDownloaderDlg* mainWindow_ = nullptr;
};
