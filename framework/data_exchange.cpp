/*
 * Moves values between dialog members and controls in the direction the CDataExchange gives; an id
 * with no control leaves the member unchanged.
 */
#include "framework/data_exchange.h"

#include "framework/wnd.h"

HWND CDataExchange::Control(int id) const { return GetDlgItem(m_pDlgWnd->m_hWnd, id); }

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Attaches only once, so later exchanges leave the existing subclassing as it is.
  if (!control.m_hWnd) control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->Control(id);
  if (!control) return;
  CString current = WindowText(control);
  if (dx->m_bSaveAndValidate) {
    value = current;
    return;
  }
  // Setting the same text again would only make the control repaint.
  if (current != value) SetWindowTextA(control, value);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->Control(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    // BM_GETCHECK answers a BST_ value, so a three-state box gives 2 when indeterminate.
    value = static_cast<int>(SendMessageA(control, BM_GETCHECK, 0, 0));
    return;
  }
  SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
