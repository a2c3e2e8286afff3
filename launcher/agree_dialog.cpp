/*
 * Runs the agreement page as an HTML dialog tied to the main window. ShowPage must run before
 * Agree or Exit is used, because it stores the main window they report to and sets up the caption
 * control. The page paints its own white background and keeps the caption transparent over it. It
 * swallows key presses and turns a mouse press on the page into a window drag. When it moves as a
 * top-level window, it moves the main window along.
 */
#include "launcher/agree_dialog.h"

#include "framework/data_exchange.h"
#include "launcher/main_window.h"
#include "launcher/resource.h"

namespace {

constexpr char kAgreeCaption[] = "상기 주의사항과 정보 수집에 동의합니다.";
// Where the main window goes relative to the page when the page moves.
constexpr int kParentOffsetX = 50;
constexpr int kParentOffsetY = 45;

}  // namespace

CAgreeHtmlDlg::CAgreeHtmlDlg() : CDHtmlDialog(IDD_AGREE_HTML, IDR_HTML_AGREE) {}

void CAgreeHtmlDlg::ShowPage(CQZTDownloaderDlg* mainWindow) {
  mainWindow_ = mainWindow;
  captionText_ = kAgreeCaption;
  SetWindowPos(caption_.m_hWnd, nullptr, 30, 270, 400, 14, SWP_NOZORDER);
  ShowWindow(caption_.m_hWnd, SW_SHOW);
  SendMessageA(caption_.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(mainWindow->NoticeFont())),
               TRUE);
  SetWindowTextA(caption_.m_hWnd, captionText_);
}

BOOL CAgreeHtmlDlg::PreTranslateMessage(MSG* msg) {
  // Every key-down is consumed here, before the base dialog or the HTML content sees it.
  if (msg->message == WM_KEYDOWN) return TRUE;
  return CDHtmlDialog::PreTranslateMessage(msg);
}

void CAgreeHtmlDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_AGREE_CAPTION, caption_);
  DDX_Text(dx, IDC_AGREE_CAPTION, captionText_);
}

BOOL CAgreeHtmlDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_AGREE:
      OnAgree();
      return TRUE;
    case IDC_AGREE_EXIT:
      OnExit();
      return TRUE;
    default:
      return CDHtmlDialog::OnCommand(wParam, lParam);
  }
}

LRESULT CAgreeHtmlDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(m_hWnd, &client);
      HDC dc = reinterpret_cast<HDC>(wParam);
      HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH));
      PatBlt(dc, 0, 0, client.right, client.bottom, PATCOPY);
      SelectObject(dc, old);
      return 1;
    }
    case WM_MOVE: {
      LRESULT result = CDHtmlDialog::WindowProc(message, wParam, lParam);
      HWND parent = GetParent(m_hWnd);
      if (parent && !(GetWindowLongPtrA(m_hWnd, GWL_STYLE) & WS_CHILD))
        SetWindowPos(parent, nullptr, static_cast<short>(LOWORD(lParam)) - kParentOffsetX,
                     static_cast<short>(HIWORD(lParam)) - kParentOffsetY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      return result;
    }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == caption_.m_hWnd) {
        // The base handler runs first. Black text, transparent mode and a null brush then let the
        // page's white background show behind the caption.
        CDHtmlDialog::WindowProc(message, wParam, lParam);
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      break;
    default:
      break;
  }
  return CDHtmlDialog::WindowProc(message, wParam, lParam);
}

void CAgreeHtmlDlg::OnPageMouseDown() {
  // Posting a caption hit makes the system drag the page as if its title bar had been pressed.
  PostMessageA(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void CAgreeHtmlDlg::OnAgree() {
  // The page closes before the main window's commands are enabled. Exit instead posts WM_CLOSE, so
  // the main window goes through its own close handling.
  OnOK();
  if (mainWindow_) mainWindow_->EnableCommands();
}

void CAgreeHtmlDlg::OnExit() {
  OnCancel();
  if (mainWindow_) PostMessageA(mainWindow_->m_hWnd, WM_CLOSE, 0, 0);
}
