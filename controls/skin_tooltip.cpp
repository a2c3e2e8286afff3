/*
 * Shows a custom tooltip window for rectangles registered over tool windows. It is driven by mouse
 * and key messages that the owner relays through RelayEvent. A move over a tool starts a show
 * timer. Its expiry shows the tip at the cursor and starts a poll timer, which hides the tip after
 * the display time or when the cursor leaves. Tool text comes from stored strings or from
 * TTN_NEEDTEXT sent to the owner. Clicking an expandable tip toggles its expanded text, and all
 * timing goes through the ITipTimers interface.
 */
#include "controls/skin_tooltip.h"

#include <commctrl.h>

#include <algorithm>

#include "controls/tip_rules.h"

namespace {

constexpr char kClassName[] = "QztSkinToolTip";
constexpr int kInitialSize = 10;
// Wide enough that no tip text is ever broken by it.
constexpr int kUnlimitedWidth = 0x7FFF;
constexpr int kMaxCallbackText = 1024;

RECT ScreenRectOf(HWND hwnd) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  return rect;
}

POINT CursorPos() {
  POINT cursor{};
  GetCursorPos(&cursor);
  return cursor;
}

BOOL RegisterTipClass() {
  HINSTANCE module = GetModuleHandleA(nullptr);
  WNDCLASSA known{};
  // Registration happens once per module; later calls find the class and reuse it.
  if (GetClassInfoA(module, kClassName, &known)) return TRUE;
  WNDCLASSA wc{};
  // CS_SAVEBITS lets the system restore the pixels under the tip when it hides.
  wc.style = CS_SAVEBITS | CS_CLASSDC;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = module;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  return RegisterClassA(&wc) != 0;
}

}  // namespace

CSkinToolTip::CSkinToolTip() : timers_(&SystemTipTimers()) {}

// The window goes here, while its messages still reach this class (WM_DESTROY stops the
// timers).
CSkinToolTip::~CSkinToolTip() { DestroyWindow(); }

BOOL CSkinToolTip::Create(CWnd* owner) {
  // An owner with a window is required, because tool rectangles are kept in the owner's client
  // coordinates.
  if (!owner || !owner->m_hWnd || !RegisterTipClass()) return FALSE;
  owner_ = owner;
  if (!CreateEx(WS_EX_TOPMOST, kClassName, "", WS_POPUP, {0, 0, kInitialSize, kInitialSize}, owner->m_hWnd,
                nullptr)) {
    return FALSE;
  }
  LoadSystemFont();
  return TRUE;
}

void CSkinToolTip::SetMaxTipWidth(int width) {
  for (auto& tool : tools_) {
    // Only tools still using the current default width follow the new default.
    if (tool->maxWidth == maxWidth_) tool->maxWidth = width;
  }
  maxWidth_ = width;
}

void CSkinToolTip::SetColors(COLORREF text, COLORREF back) {
  textColor_ = text;
  backColor_ = back;
}

BOOL CSkinToolTip::AddTool(CWnd* window, const char* text) {
  if (!window || !window->m_hWnd || !owner_) return FALSE;
  auto tool = std::make_unique<CSkinToolTipInfo>();
  tool->hWnd = window->m_hWnd;
  // The bounds are taken once, when the tool is added, and converted to owner client coordinates.
  // Moving the window later does not update them.
  tool->rectBounds = ScreenRectOf(window->m_hWnd);
  MapWindowPoints(nullptr, owner_->m_hWnd, reinterpret_cast<POINT*>(&tool->rectBounds), 2);
  // LPSTR_TEXTCALLBACKA stores no text; the owner is asked each time the tip is shown.
  tool->textCallback = text == LPSTR_TEXTCALLBACKA;
  if (!tool->textCallback) tool->text = text;
  tool->maxWidth = maxWidth_;
  tool->textColor = textColor_;
  tool->backColor = backColor_;
  tools_.push_back(std::move(tool));
  return TRUE;
}

void CSkinToolTip::RelayEvent(MSG* msg) {
  if (!m_hWnd) return;
  if (msg->message == WM_MOUSEMOVE) {
    OnRelayedMouseMove(msg->pt);
  } else if (msg->message == WM_LBUTTONDOWN) {
    // A click inside the visible tip is left to the tip itself.
    if (!CursorInsideTip(msg->pt)) Hide();
  } else if (HidesTip(msg->message)) {
    Hide();
    // Marks the tip dismissed, so a pending show timer will not bring it back for the same tool.
    hidden_ = true;
  }
}

void CSkinToolTip::SetTimers(ITipTimers* timers) { timers_ = timers ? timers : &SystemTipTimers(); }

LRESULT CSkinToolTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_TIMER:
      if (wParam == kShowTimer) OnShowDelay();
      if (wParam == kPollTimer) OnPoll();
      return 0;
    case WM_LBUTTONDOWN:
      OnClick();
      return 0;
    case WM_SETFOCUS:
      // Remembers the window that lost focus to the tip, so OnClick can give it back.
      previousFocus_ = reinterpret_cast<HWND>(wParam);
      break;
    case WM_DESTROY:
      timers_->Stop(m_hWnd, kShowTimer);
      timers_->Stop(m_hWnd, kPollTimer);
      break;
    case WM_SETTINGCHANGE:
      // Follows system font changes only while the system font is in use.
      if (systemFont_) LoadSystemFont();
      break;
    case WM_SETFONT:
      SetFont(reinterpret_cast<HFONT>(wParam));
      if (lParam) InvalidateRect(m_hWnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_.m_hObject);
    case WM_MOUSEACTIVATE:
      // Clicking the tip never activates it.
      return MA_NOACTIVATE;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

CSkinToolTipInfo* CSkinToolTip::ToolAt(POINT screen) const {
  HWND under = WindowFromPoint(screen);
  // The owner's own surface shows no tip.
  if (!under || under == owner_->m_hWnd) return nullptr;
  HWND underParent = GetParent(under);
  POINT client = screen;
  ScreenToClient(owner_->m_hWnd, &client);
  for (const auto& tool : tools_) {
    // A child of a tool window also matches. When several tools match, the first one added wins.
    if ((tool->hWnd == under || tool->hWnd == underParent) && PtInRect(&tool->rectBounds, client)) {
      return tool.get();
    }
  }
  return nullptr;
}

bool CSkinToolTip::CursorInsideTip(POINT screen) const {
  if (!IsWindowVisible(m_hWnd)) return false;
  RECT tip = ScreenRectOf(m_hWnd);
  return PtInRect(&tip, screen) != FALSE;
}

void CSkinToolTip::OnRelayedMouseMove(POINT screen) {
  CSkinToolTipInfo* tool = ToolAt(screen);
  if (!tool) {
    if (!IsWindowVisible(m_hWnd)) current_ = nullptr;
    return;
  }
  // A tool keeps its tip (shown, waiting or dismissed) until the cursor has left every tool.
  if (!current_ || (tool != current_ && !CursorInsideTip(screen))) StartShowing(tool);
}

void CSkinToolTip::StartShowing(CSkinToolTipInfo* tool) {
  Hide();
  current_ = tool;
  hidden_ = false;
  expanded_ = false;
  // Resets the dismissed and expanded state and waits showDelay_ before showing.
  timers_->Start(m_hWnd, kShowTimer, showDelay_);
}

void CSkinToolTip::OnShowDelay() {
  // Stopping first makes the show timer fire only once.
  timers_->Stop(m_hWnd, kShowTimer);
  POINT cursor = CursorPos();
  // A timer message may still arrive after a key press dismissed the tip.
  if (hidden_ || !current_ || ToolAt(cursor) != current_) return;
  // Placed at the cursor plus offset_.
  Show({cursor.x + offset_.x, cursor.y + offset_.y});
  shownTime_ = 0;
  timers_->Start(m_hWnd, kPollTimer, pollPeriod_);
}

void CSkinToolTip::OnPoll() {
  // Elapsed time is counted in poll periods. For example, a 100 ms period against a 5000 ms
  // display time hides the tip after 50 polls.
  shownTime_ += pollPeriod_;
  POINT cursor = CursorPos();
  CSkinToolTipInfo* tool = ToolAt(cursor);
  if (tool && tool != current_) {
    // Hides without dismissing, so the next relayed move over the new tool can start it.
    Hide();
    return;
  }
  // A cursor inside the tip keeps it up past the display time.
  bool keep = (tool == current_ && shownTime_ < displayTime_) || CursorInsideTip(cursor);
  if (keep) return;
  Hide();
  hidden_ = true;
}

void CSkinToolTip::OnClick() {
  if (current_ && IsExpandableTip(fullText_)) {
    expanded_ = !expanded_;
    RECT tip = ScreenRectOf(m_hWnd);
    // Re-shown at the same top-left, so only the size changes with the expanded text.
    Show({tip.left, tip.top});
  }
  if (previousFocus_ && IsWindow(previousFocus_)) SetFocus(previousFocus_);
}

void CSkinToolTip::Show(POINT at) {
  // The text is fetched again on every show, so callback text stays current.
  fullText_ = ToolText(*current_);
  shownText_ = TipDisplayText(fullText_, expanded_);
  SIZE size = MeasureTip(shownText_, current_->maxWidth);
  SIZE screen{GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // Placement uses the tool window's current screen rectangle, not the stored bounds.
  RECT placed = PlaceTip(at, size, screen, ScreenRectOf(current_->hWnd));
  SetWindowPos(m_hWnd, HWND_TOPMOST, placed.left, placed.top, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CSkinToolTip::Hide() {
  timers_->Stop(m_hWnd, kShowTimer);
  timers_->Stop(m_hWnd, kPollTimer);
  ShowWindow(m_hWnd, SW_HIDE);
}

std::string CSkinToolTip::ToolText(const CSkinToolTipInfo& tool) const {
  if (!tool.textCallback) return tool.text.Str();
  NMTTDISPINFOA info{};
  info.hdr.hwndFrom = m_hWnd;
  info.hdr.idFrom = reinterpret_cast<UINT_PTR>(tool.hWnd);
  info.hdr.code = TTN_NEEDTEXTA;
  info.uFlags = TTF_IDISHWND;
  // Points at the struct's own buffer, so the owner may copy text there or point elsewhere.
  info.lpszText = info.szText;
  SendMessageA(owner_->m_hWnd, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
  if (!info.lpszText) return "";
  // Integer values are string resource ids, loaded from info.hinst; up to 1023 characters fit.
  if (!IS_INTRESOURCE(info.lpszText)) return info.lpszText;
  char resource[kMaxCallbackText] = "";
  LoadStringA(info.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)), resource, sizeof(resource));
  return resource;
}

SIZE CSkinToolTip::MeasureTip(const std::string& text, int maxWidth) const {
  HDC dc = GetDC(m_hWnd);
  HGDIOBJ oldFont = SelectObject(dc, font_.m_hObject);
  // A width of 0 or less means no wrapping limit.
  RECT bounds{0, 0, maxWidth > 0 ? maxWidth : kUnlimitedWidth, 0};
  DrawTextA(dc, text.c_str(), -1, &bounds, DT_CALCRECT | drawFlags_);
  SelectObject(dc, oldFont);
  ReleaseDC(m_hWnd, dc);
  // Margins are added to the text size. For example, a 120x16 text with 4-pixel margins gives a
  // 128x24 tip.
  return {bounds.right - bounds.left + margins_.left + margins_.right,
          bounds.bottom - bounds.top + margins_.top + margins_.bottom};
}

void CSkinToolTip::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  if (current_) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    // kSystemColor selects the system info colours at paint time.
    COLORREF back = current_->backColor == kSystemColor ? GetSysColor(COLOR_INFOBK) : current_->backColor;
    COLORREF text = current_->textColor == kSystemColor ? GetSysColor(COLOR_INFOTEXT) : current_->textColor;
    HBRUSH fill = CreateSolidBrush(back);
    FillRect(dc, &client, fill);
    DeleteObject(fill);
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    HGDIOBJ oldFont = SelectObject(dc, font_.m_hObject);
    RECT area{client.left + margins_.left, client.top + margins_.top, client.right - margins_.right,
              client.bottom - margins_.bottom};
    DrawTextA(dc, shownText_.c_str(), -1, &area, drawFlags_);
    if (IsExpandableTip(fullText_)) DrawMarker(dc, area);
    SelectObject(dc, oldFont);
  }
  EndPaint(m_hWnd, &paint);
}

void CSkinToolTip::DrawMarker(HDC dc, const RECT& area) const {
  // A small black triangle in the room of the two reserved blanks: pointing up at the
  // left of an expanded tip, down at the right of a collapsed one.
  SIZE room{};
  GetTextExtentPoint32A(dc, "  ", 2, &room);
  // Example: an 8x16 extent of two blanks gives min(8, 8) - 1 = 7 pixels per side; at least 3
  // pixels are used.
  int side = std::max<int>(3, std::min<int>(room.cx, room.cy / 2) - 1);
  int left = expanded_ ? area.left : area.right - side;
  // Centres the triangle vertically within one line height.
  int top = area.top + (room.cy - side) / 2;
  POINT corners[3];
  if (expanded_) {
    corners[0] = {left + side / 2, top};
    corners[1] = {left + side, top + side};
    corners[2] = {left, top + side};
  } else {
    corners[0] = {left, top};
    corners[1] = {left + side, top};
    corners[2] = {left + side / 2, top + side};
  }
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Polygon(dc, corners, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

void CSkinToolTip::LoadSystemFont() {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  // On failure the current font and flag stay as they are.
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return;
  font_.CreateFontIndirect(&metrics.lfStatusFont);
  systemFont_ = true;
}

void CSkinToolTip::SetFont(HFONT font) {
  LOGFONTA description{};
  // A null or unreadable font falls back to the system font.
  if (!font || GetObjectA(font, sizeof(description), &description) != sizeof(description)) {
    LoadSystemFont();
    return;
  }
  // Builds its own font from the description instead of holding the given handle, and stops
  // following system font changes.
  font_.CreateFontIndirect(&description);
  systemFont_ = false;
}
