// CDataExchange stands for one pass of dialog data exchange: UpdateData makes one and
// hands it to DoDataExchange, whose DDX_ calls copy each bound member into its control
// (m_bSaveAndValidate FALSE) or take it back from the control (TRUE).
#pragma once
#include <windows.h>

#include "framework/text_string.h"

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

  // The dialog's control with this id, or null.
  HWND Control(int id) const;

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Attaches the window object to the dialog's control on the first exchange.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// A string member and the control's window text.
void DDX_Text(CDataExchange* dx, int id, CString& value);
// A check state member (BST_*) and a check box.
void DDX_Check(CDataExchange* dx, int id, int& value);
