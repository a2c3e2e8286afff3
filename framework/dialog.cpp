#include "framework/dialog.h"

#include "framework/data_exchange.h"
#include "framework/win_app.h"

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

INT_PTR CDialog::DoModal() {
  HWND owner = ModalOwner();
  bool ownerWasEnabled = owner && !EnableWindow(owner, FALSE);
  modal_ = true;
  continueModal_ = true;
  result_ = -1;
  if (CreateFromTemplate(owner)) {
    if (continueModal_) ShowWindow(m_hWnd, SW_SHOWNORMAL);
    RunModalLoop();
  }
  modal_ = false;
  // The owner is enabled again before the dialog goes, so that it is activated next.
  if (ownerWasEnabled) {
    EnableWindow(owner, TRUE);
    if (GetActiveWindow() == m_hWnd) SetActiveWindow(owner);
  }
  DestroyWindow();
  return result_;
}

BOOL CDialog::Create(CWnd* parent) {
  if (parent) parent_ = parent;
  return CreateFromTemplate(parent_ ? parent_->m_hWnd : nullptr);
}

void CDialog::EndDialog(int result) {
  result_ = result;
  if (modal_) {
    continueModal_ = false;
    return;
  }
  if (m_hWnd) ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Tab, arrows, Enter and Escape are the dialog manager's.
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  return IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return CWnd::OnCommand(wParam, lParam);
  }
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  // Everything but the first message reaches the dialog object through its subclassed
  // window procedure; the system's dialog procedure only has to start it.
  if (message != WM_INITDIALOG) return FALSE;
  auto* dialog = reinterpret_cast<CDialog*>(lParam);
  if (!dialog->SubclassWindow(hwnd)) return FALSE;
  return dialog->OnInitDialog();
}

BOOL CDialog::CreateFromTemplate(HWND parent) {
  if (m_hWnd) return FALSE;
  HINSTANCE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(templateId_), RT_DIALOG);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* dialogTemplate = loaded ? LockResource(loaded) : nullptr;
  if (!dialogTemplate) return FALSE;
  HWND hwnd = CreateDialogIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(dialogTemplate), parent,
                                         &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  return hwnd != nullptr && m_hWnd == hwnd;
}

HWND CDialog::ModalOwner() const {
  if (parent_) return parent_->m_hWnd;
  CWinApp* app = AfxGetApp();
  CWnd* main = app ? app->m_pMainWnd : nullptr;
  if (!main || main == this || !main->m_hWnd) return nullptr;
  return main->m_hWnd;
}

void CDialog::RunModalLoop() {
  MSG msg;
  // A dialog destroyed without EndDialog ends its run as well.
  while (continueModal_ && m_hWnd) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT (or a broken queue) ends every loop: pass it on to the ones outside.
      PostQuitMessage(got == 0 ? static_cast<int>(msg.wParam) : 0);
      result_ = -1;
      return;
    }
    if (PreTranslateForModal(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

BOOL CDialog::PreTranslateForModal(MSG* msg) {
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = GetParent(hwnd)) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
    if (hwnd == m_hWnd) return FALSE;
  }
  return PreTranslateMessage(msg);
}
