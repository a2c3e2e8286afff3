/*
 * Places every control at fixed client pixels, skins it from the pictures object and paints the
 * dialog background itself. OnInitDialog lays out, skins and creates the tooltip, then posts
 * WM_SHOW_STATES, so ShowStates runs only once the modal loop is processing messages. ShowStates
 * rests the mouse on the hover button, holds one button down, disables another and starts a 100 ms
 * timer. On each tick CheckReady either puts the mouse back on the hover button or, once the
 * tooltip is visible, stops the timer and creates the ready file. PreTranslateMessage hands every
 * message to the tooltip, which needs to see mouse movement.
 */
#include "gallery/gallery_dialog.h"

#include <commctrl.h>

#include <cstdio>

#include "framework/data_exchange.h"
#include "gallery/gallery_ids.h"

namespace {

// A private message in the application range, posted by OnInitDialog and handled in WindowProc.
constexpr UINT WM_SHOW_STATES = WM_APP + 1;
constexpr UINT_PTR kReadyTimer = 1;
constexpr UINT kReadyPollMs = 100;
constexpr int kTipWidth = 260;
constexpr char kTipText[] =
    "A self-drawn tooltip: up half a second after the mouse stops on a tool, kept while "
    "the mouse rests on it.";

// DoDataExchange binds buttons_[i] to kButtonIds[i], so this order decides which control
// buttons_[CSkinButton::kHover] and the other state indexes name; the same holds for bars and
// labels.
constexpr int kButtonIds[CGalleryDlg::kButtonCount] = {IDC_G_NORMAL, IDC_G_HOVER, IDC_G_PRESSED, IDC_G_DISABLED};
constexpr int kBarIds[CGalleryDlg::kBarCount] = {IDC_G_BAR_EMPTY, IDC_G_BAR_THIRD, IDC_G_BAR_TWO_THIRDS,
                                                  IDC_G_BAR_OVER};
constexpr int kLabelIds[CGalleryDlg::kLabelCount] = {
    IDC_G_TITLE,          IDC_G_BUTTONS_HEADING,  IDC_G_CAPTION_NORMAL,  IDC_G_CAPTION_HOVER,
    IDC_G_CAPTION_PRESSED, IDC_G_CAPTION_DISABLED, IDC_G_BARS_HEADING,    IDC_G_CAPTION_EMPTY,
    IDC_G_CAPTION_THIRD,  IDC_G_CAPTION_TWO_THIRDS, IDC_G_CAPTION_OVER,  IDC_G_NOTICE_HEADING,
    IDC_G_NOTICE_CAPTION, IDC_G_FOOTER};

// The rect is left, top, right, bottom; Layout turns it into a position and size, so {20, 88, 140,
// 124} becomes 120 by 36 pixels at (20, 88).
struct Placement {
  int id;
  RECT rect;
};

// Every control in client pixels.
constexpr Placement kPlacements[] = {
    {IDC_G_TITLE, {20, 12, 400, 40}},
    {IDC_G_BUTTONS_HEADING, {20, 52, 300, 68}},
    {IDC_G_CAPTION_NORMAL, {20, 72, 140, 86}},
    {IDC_G_CAPTION_HOVER, {160, 72, 280, 86}},
    {IDC_G_CAPTION_PRESSED, {300, 72, 420, 86}},
    {IDC_G_CAPTION_DISABLED, {440, 72, 560, 86}},
    {IDC_G_NORMAL, {20, 88, 140, 124}},
    {IDC_G_HOVER, {160, 88, 280, 124}},
    {IDC_G_PRESSED, {300, 88, 420, 124}},
    {IDC_G_DISABLED, {440, 88, 560, 124}},
    {IDC_G_BARS_HEADING, {20, 186, 300, 202}},
    {IDC_G_BAR_EMPTY, {20, 208, 242, 220}},
    {IDC_G_BAR_THIRD, {20, 232, 242, 244}},
    {IDC_G_BAR_TWO_THIRDS, {20, 256, 242, 268}},
    {IDC_G_BAR_OVER, {20, 280, 242, 292}},
    {IDC_G_CAPTION_EMPTY, {252, 207, 360, 221}},
    {IDC_G_CAPTION_THIRD, {252, 231, 360, 245}},
    {IDC_G_CAPTION_TWO_THIRDS, {252, 255, 360, 269}},
    {IDC_G_CAPTION_OVER, {252, 279, 360, 293}},
    {IDC_G_NOTICE_HEADING, {370, 186, 590, 202}},
    {IDC_G_NOTICE, {370, 208, 590, 292}},
    {IDC_G_NOTICE_CAPTION, {370, 296, 600, 310}},
    {IDC_G_FOOTER, {20, 318, 590, 334}},
};

// Where the mouse rests on the hover button, in its client pixels.
constexpr POINT kHoverPoint{24, 26};

}  // namespace

CGalleryDlg::CGalleryDlg() : CDialog(IDD_GALLERY) {}

// The mouse is placed first so that the tooltip's delay starts counting, and the timer comes last
// so that polling starts after every state is set.
void CGalleryDlg::ShowStates() {
  RestMouseOnHoverButton();
  SendMessageA(buttons_[CSkinButton::kPressed].m_hWnd, BM_SETSTATE, TRUE, 0);
  EnableWindow(buttons_[CSkinButton::kDisabled].m_hWnd, FALSE);
  SetTimer(m_hWnd, kReadyTimer, kReadyPollMs, nullptr);
}

// The tooltip sees each message before the dialog handles it.
BOOL CGalleryDlg::PreTranslateMessage(MSG* msg) {
  toolTip_.RelayEvent(msg);
  return CDialog::PreTranslateMessage(msg);
}

BOOL CGalleryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Layout();
  Skin();
  toolTip_.Create(this);
  toolTip_.SetMaxTipWidth(kTipWidth);
  toolTip_.AddTool(&buttons_[CSkinButton::kHover], kTipText);
  // Posted rather than called, so ShowStates runs after OnInitDialog returns and the dialog is up.
  PostMessageA(m_hWnd, WM_SHOW_STATES, 0, 0);
  return TRUE;
}

void CGalleryDlg::DoDataExchange(CDataExchange* dx) {
  for (int i = 0; i < kButtonCount; ++i) DDX_Control(dx, kButtonIds[i], buttons_[i]);
  for (int i = 0; i < kBarCount; ++i) DDX_Control(dx, kBarIds[i], bars_[i]);
  for (int i = 0; i < kLabelCount; ++i) DDX_Control(dx, kLabelIds[i], labels_[i]);
  DDX_Control(dx, IDC_G_NOTICE, notice_);
}

LRESULT CGalleryDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      PaintBackground(reinterpret_cast<HDC>(wParam));
      // Nonzero tells Windows the background is painted, so the default erase does not paint over
      // the picture.
      return 1;
    case WM_SHOW_STATES:
      ShowStates();
      return 0;
    case WM_TIMER:
      // Timers with other ids fall through to the base class.
      if (wParam != kReadyTimer) break;
      CheckReady();
      return 0;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CGalleryDlg::Layout() {
  SIZE size = CGalleryPictures::kBackground;
  // The window takes the background picture's size, keeping its position and z-order.
  SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const Placement& p : kPlacements) {
    SetWindowPos(GetDlgItem(m_hWnd, p.id), nullptr, p.rect.left, p.rect.top, p.rect.right - p.rect.left,
                 p.rect.bottom - p.rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The font is a member because WM_SETFONT only lends the handle to the control; the font must
  // live as long as the dialog.
  titleFont_.CreateFont(24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Tahoma");
  SendDlgItemMessageA(m_hWnd, IDC_G_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(titleFont_.m_hObject), FALSE);
}

void CGalleryDlg::Skin() {
  for (int state = 0; state < kButtonCount; ++state) {
    CSkinButton& button = buttons_[state];
    // Every button gets the same four pictures; which one it draws follows the state it is put in
    // by ShowStates.
    button.SetStateImages(pictures_.ButtonState(CSkinButton::kNormal), pictures_.ButtonState(CSkinButton::kHover),
                          pictures_.ButtonState(CSkinButton::kPressed), pictures_.ButtonState(CSkinButton::kDisabled));
    button.SetDrawBorder(false);
    button.SetTransparentBackground();
    button.SizeToImage();
  }
  for (int i = 0; i < kBarCount; ++i) {
    CSkinProgress& bar = bars_[i];
    bar.SetBarImage(pictures_.BarTile());
    bar.SetBackgroundImage(pictures_.BarBackground());
    // Both the member and the window get the position, so the bar's own field and the control
    // agree.
    bar.m_nPos = kBarPositions[i];
    SendMessageA(bar.m_hWnd, PBM_SETPOS, static_cast<WPARAM>(kBarPositions[i]), 0);
  }
  notice_.m_hBitmap = pictures_.Notice();
  notice_.m_nBitmapWidth = CGalleryPictures::kNotice.cx;
  notice_.m_nBitmapHeight = CGalleryPictures::kNotice.cy;
  notice_.m_nScrollOffset = kNoticeOffset;
}

void CGalleryDlg::PaintBackground(HDC dc) const {
  HDC source = CreateCompatibleDC(dc);
  // The old object is selected back before DeleteDC, so the picture's bitmap is not deleted along
  // with the memory DC.
  HGDIOBJ old = SelectObject(source, pictures_.Background());
  BitBlt(dc, 0, 0, CGalleryPictures::kBackground.cx, CGalleryPictures::kBackground.cy, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

void CGalleryDlg::RestMouseOnHoverButton() {
  // The mouse comes from the dialog's corner, off every tool, as a hand would bring it.
  POINT corner{0, 0};
  ClientToScreen(m_hWnd, &corner);
  // A move at the dialog's corner first, so the tooltip sees the mouse arrive on the tool instead
  // of already being there.
  MSG away{m_hWnd, WM_MOUSEMOVE, 0, 0, GetTickCount(), corner};
  toolTip_.RelayEvent(&away);
  CSkinButton& hover = buttons_[CSkinButton::kHover];
  POINT screen = kHoverPoint;
  ClientToScreen(hover.m_hWnd, &screen);
  SetCursorPos(screen.x, screen.y);
  // The button gets the move directly, so it enters its hover state even when the real cursor has
  // not moved.
  SendMessageA(hover.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(kHoverPoint.x, kHoverPoint.y));
  MSG onto{hover.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(kHoverPoint.x, kHoverPoint.y), GetTickCount(), screen};
  toolTip_.RelayEvent(&onto);
}

void CGalleryDlg::CheckReady() {
  if (!IsWindowVisible(toolTip_.m_hWnd)) {
    // The cursor cannot be placed before the screen is up (a virtual desktop that is
    // still starting): try again until the button has it.
    POINT cursor;
    GetCursorPos(&cursor);
    if (WindowFromPoint(cursor) != buttons_[CSkinButton::kHover].m_hWnd) RestMouseOnHoverButton();
    return;
  }
  // The timer stops only once the tooltip is visible; until then every tick repeats the check.
  KillTimer(m_hWnd, kReadyTimer);
  if (readyFile_.IsEmpty()) return;
  // Opening with "w" creates the file, or empties it if it is there, and it is closed at once; if
  // it cannot be opened, nothing is reported.
  if (FILE* ready = std::fopen(readyFile_, "w")) std::fclose(ready);
}
