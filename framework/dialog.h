// CDialog stands for a dialog box made from a DIALOG template in the program's resources.
// DoModal runs it in the framework's own modal loop, so that every message passes
// PreTranslateMessage (of the window it is for, its parents, and the dialog) before it
// is translated; Create makes it modeless. UpdateData moves the members bound in
// DoDataExchange into the controls and back.
#pragma once
#include "framework/wnd.h"

class CDataExchange;

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);

  // Runs the dialog until EndDialog and answers its result: -1 when the dialog cannot
  // be made, when it was destroyed without EndDialog, or when WM_QUIT ended the loop
  // (WM_QUIT is then posted again for the loops outside).
  virtual INT_PTR DoModal();
  // Makes the dialog as a modeless window; a null parent keeps the one given at construction.
  BOOL Create(CWnd* parent = nullptr);
  // Ends a modal run with this result; a modeless dialog is hidden.
  void EndDialog(int result);
  // FALSE: members to controls; TRUE: controls to members.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  // The base pushes the bound members to the controls and answers TRUE (let the system
  // set the focus).
  virtual BOOL OnInitDialog();
  // The base takes the controls' values and ends the dialog with IDOK.
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* dx);

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL CreateFromTemplate(HWND parent);
  HWND ModalOwner() const;
  void RunModalLoop();
  // The chain of window objects from the message's window up to this dialog, then the
  // dialog itself for messages that come from elsewhere.
  BOOL PreTranslateForModal(MSG* msg);

  UINT templateId_;
  CWnd* parent_;
  bool modal_ = false;
  bool continueModal_ = false;
  INT_PTR result_ = -1;
};
