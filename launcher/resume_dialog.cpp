/*
 * Asks one modal question: Yes and No store 1 or 0 and send WM_CLOSE, and WindowProc turns every
 * close into saving the applyToAllBox_ check and ending with IDCANCEL. The DoModal result
 * therefore says nothing; the caller reads Answer() afterwards.
 */
#include "launcher/resume_dialog.h"

#include "framework/data_exchange.h"
#include "launcher/resource.h"

CResumeDlg::CResumeDlg(const char* title, CWnd* parent) : CDialog(IDD_RESUME, parent), title_(title) {}

BOOL CResumeDlg::OnInitDialog() {
  text_.Format("%s 클라이언트를 다운 받습니다.", title_.GetString());
  CDialog::OnInitDialog();
  return TRUE;
}

void CResumeDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_RESUME_ALL, applyToAllBox_);
  DDX_Text(dx, IDC_RESUME_TEXT, text_);
  DDX_Check(dx, IDC_RESUME_ALL, applyToAll_);
}

BOOL CResumeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_RESUME_YES:
      answer_ = 1;
      SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
      return TRUE;
    case IDC_RESUME_NO:
      answer_ = 0;
      SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
      return TRUE;
    case IDOK:
    case IDCANCEL:
      // Enter and Escape end the question with the answer unchanged.
      SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

LRESULT CResumeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // Any positive check state counts as checked; it is read before EndDialog ends the dialog.
    applyToAll_ = applyToAllBox_.GetCheck() > 0 ? BST_CHECKED : BST_UNCHECKED;
    EndDialog(IDCANCEL);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
