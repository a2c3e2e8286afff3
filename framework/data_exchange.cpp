#include "framework/data_exchange.h"

#include <string>

#include "framework/wnd.h"

HWND CDataExchange::Control(int id) const { return GetDlgItem(m_pDlgWnd->m_hWnd, id); }

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (!control.m_hWnd) control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->Control(id);
  if (!control) return;
  std::string current(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
  current.resize(static_cast<size_t>(GetWindowTextA(control, &current[0], static_cast<int>(current.size()))));
  if (dx->m_bSaveAndValidate) {
    value = CString(std::move(current));
    return;
  }
  // Setting the same text again would only make the control repaint.
  if (current != value.Str()) SetWindowTextA(control, value);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->Control(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(SendMessageA(control, BM_GETCHECK, 0, 0));
    return;
  }
  SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
