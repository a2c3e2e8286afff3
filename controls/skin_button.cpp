/*
 * Draws an owner-drawn push button from per-state bitmaps, or from icons, over a solid fill or a
 * cached copy of the parent's pixels. It also handles hover tracking, check-box toggling, a popup
 * menu, a URL, sounds and a tooltip. Setters store state and call Redraw. DrawItem then derives
 * pressed, focused and disabled from the paint request and draws background, border, picture,
 * caption and focus rectangle in that order. WindowProc and OnChildNotify turn window messages
 * into hover, check and click handling. The control must be subclassed first, because
 * PreSubclassWindow swaps the button type for BS_OWNERDRAW.
 */
#include "controls/skin_button.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The style bits that hold the button type.
constexpr LONG_PTR kTypeMask = 0x1F;
constexpr COLORREF kDefaultBackground = RGB(255, 255, 255);
constexpr COLORREF kDefaultText = RGB(0x66, 0x66, 0x66);
constexpr size_t kMaxUrlChars = 259;
constexpr int kToolTipMaxWidth = 400;
constexpr int kFocusInset = 3;

SIZE RectSize(const RECT& r) { return {r.right - r.left, r.bottom - r.top}; }

// Returns a zero size when the icon cannot be queried.
SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAP bitmap{};
  // A monochrome icon keeps its image and its mask one above the other in hbmMask.
  GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  // For example, a 32x64 monochrome mask yields a 32x32 icon.
  SIZE size{bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
  // GetIconInfo hands back bitmaps that the caller must delete, so both are freed here once
  // measured.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return size;
}

}  // namespace

void CSkinButton::Sound::Play() const {
  // An empty name plays nothing, so unset sounds cost no call.
  if (!name.IsEmpty()) PlaySoundA(name, module, flags);
}

CSkinButton::CSkinButton() { RestoreDefaultColors(); }

CSkinButton::~CSkinButton() {
  // Releases the owned icons, the cached background, the menu and the cursor; the state bitmaps
  // are not deleted here.
  ClearPictures();
  DropBackground();
  if (menu_) DestroyMenu(menu_);
  if (hoverCursor_) DestroyCursor(hoverCursor_);
}

int CSkinButton::SetStateImages(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled) {
  ClearPictures();
  int result = kImagesOk;
  if (normal) {
    const HBITMAP bitmaps[kStateImageCount] = {normal, hover, pressed, disabled};
    // Building stops at the first failure; a null bitmap for hover, pressed or disabled leaves
    // that slot empty.
    for (int i = 0; i < kStateImageCount && result == kImagesOk; ++i) {
      if (bitmaps[i]) result = images_[i].Build(bitmaps[i], kTransparentColor);
    }
    if (result != kImagesOk) ClearPictures();
  }
  Redraw();
  return result;
}

void CSkinButton::SetIcons(HICON normal, HICON hover) {
  // Destroys any previously held icons and clears the state images, so icons and images never both
  // apply.
  ClearPictures();
  icons_[0] = normal;
  icons_[1] = hover;
  iconSize_ = normal ? IconSize(normal) : SIZE{};
  Redraw();
}

void CSkinButton::SetDrawBorder(bool draw) {
  drawBorder_ = draw;
  Redraw();
}

void CSkinButton::SetFlat(bool flat) {
  flat_ = flat;
  Redraw();
}

void CSkinButton::SetAlign(ImageAlign align) {
  align_ = align;
  Redraw();
}

void CSkinButton::SetDrawFlatFocus(bool draw) {
  drawFlatFocus_ = draw;
  Redraw();
}

void CSkinButton::SetShowDisabledImage(bool show) {
  showDisabledImage_ = show;
  Redraw();
}

void CSkinButton::SetAlwaysTrack(bool track) { alwaysTrack_ = track; }

void CSkinButton::SetColor(Color which, COLORREF color) {
  colors_[static_cast<int>(which)] = color;
  Redraw();
}

void CSkinButton::SetTransparentBackground() {
  transparent_ = true;
  // Dropping the cached copy makes the next DrawBackground capture the parent's pixels anew.
  DropBackground();
}

void CSkinButton::SizeToImage() {
  // Icons take precedence over the normal image when both could give a size.
  if (!icons_[0] && images_[kNormal].IsEmpty()) return;
  margin_ = {0, 0};
  SIZE size = icons_[0] ? iconSize_ : images_[kNormal].Size();
  SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CSkinButton::SetMenu(HMENU popup, HWND owner, UINT callbackMessage, LPARAM callbackValue) {
  // The previous menu is owned and destroyed before the new one is stored.
  if (menu_) DestroyMenu(menu_);
  menu_ = popup;
  menuOwner_ = owner;
  menuCallbackMessage_ = callbackMessage;
  menuCallbackValue_ = callbackValue;
}

void CSkinButton::SetHoverCursor(HCURSOR cursor) {
  if (hoverCursor_) DestroyCursor(hoverCursor_);
  hoverCursor_ = cursor;
}

// A null URL stores an empty string; longer text is cut to the first 259 characters.
void CSkinButton::SetURL(const char* url) { url_ = std::string(url ? url : "").substr(0, kMaxUrlChars); }

void CSkinButton::SetHoverSound(const char* name, HMODULE module, DWORD flags) {
  hoverSound_ = {name, module, flags};
}

void CSkinButton::SetClickSound(const char* name, HMODULE module, DWORD flags) {
  clickSound_ = {name, module, flags};
}

void CSkinButton::SetTooltipText(const char* text) {
  InitToolTip();
  TTTOOLINFOA tool{};
  // The tool is the whole button window (TTF_IDISHWND with the window as id), so at most one tool
  // is ever added. Any existing tool gets its text updated instead of a second one being added.
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = m_hWnd;
  tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  tool.lpszText = const_cast<char*>(text);
  bool known = SendMessageA(toolTip_, TTM_GETTOOLCOUNT, 0, 0) > 0;
  SendMessageA(toolTip_, known ? TTM_UPDATETIPTEXTA : TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  // InitToolTip creates the tooltip inactive; it is only switched on once it has text.
  SendMessageA(toolTip_, TTM_ACTIVATE, TRUE, 0);
}

BOOL CSkinButton::PreTranslateMessage(MSG* msg) {
  InitToolTip();
  // The tooltip sees every message bound for the button, which it needs in order to time its
  // display.
  SendMessageA(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  // An owner-drawn button reports a double click as BN_DOUBLECLICKED, not as a click.
  if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
  return CButton::PreTranslateMessage(msg);
}

void CSkinButton::PreSubclassWindow() {
  LONG_PTR style = GetWindowLongPtrA(m_hWnd, GWL_STYLE);
  // Only the BS_CHECKBOX bit of the style is tested.
  checkBox_ = (style & BS_CHECKBOX) != 0;
  default_ = (style & kTypeMask) == BS_DEFPUSHBUTTON;
  // Clears the type bits and makes the button owner-drawn. SWP_FRAMECHANGED applies the new style
  // at once.
  SetWindowLongPtrA(m_hWnd, GWL_STYLE, (style & ~kTypeMask) | BS_OWNERDRAW);
  SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      OnMouseMove(wParam, lParam);
      break;
    case WM_MOUSELEAVE:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      // Leaving, losing focus and cancelled modes all end the hover look.
      CancelHover();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) CancelHover();
      break;
    case WM_ENABLE:
      if (!wParam) {
        // Disabling a focused button moves the focus on before the hover is cleared.
        HandFocusOn();
        CancelHover();
      }
      break;
    case WM_GETDLGCODE:
      // The dialog manager still treats the owner-drawn button as a push button and learns whether
      // it is the default.
      return CButton::WindowProc(message, wParam, lParam) | (default_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_SETCURSOR:
      if (!hoverCursor_) break;
      SetCursor(hoverCursor_);
      return TRUE;
    case WM_SYSCOLORCHANGE:
      RestoreDefaultColors();
      DropBackground();
      Redraw();
      break;
    case BM_SETSTYLE:
      // The dialog manager sends BS_DEFPUSHBUTTON or BS_PUSHBUTTON when the default moves. The
      // flag is recorded here and the button stays owner-drawn.
      default_ = (static_cast<LONG_PTR>(wParam) & kTypeMask) == BS_DEFPUSHBUTTON;
      return CButton::WindowProc(message, (wParam & ~static_cast<WPARAM>(kTypeMask)) | BS_OWNERDRAW, lParam);
    case BM_SETCHECK:
      if (!checkBox_) break;
      // An indeterminate state counts as checked; the check is drawn by this class, not by the
      // base button.
      checked_ = wParam == BST_CHECKED || wParam == BST_INDETERMINATE;
      Redraw();
      return 0;
    case BM_GETCHECK:
      // Answers for every button; a non-check-box never changes checked_, so it reports unchecked.
      return checked_ ? BST_CHECKED : BST_UNCHECKED;
    default:
      break;
  }
  return CButton::WindowProc(message, wParam, lParam);
}

BOOL CSkinButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    OnClicked();
    // Returning FALSE lets the reflected click also reach the parent.
    return FALSE;  // the parent carries out the command as well
  }
  if (IsCtlColorMessage(message)) {
    *result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    return TRUE;
  }
  return CButton::OnChildNotify(message, wParam, lParam, result);
}

void CSkinButton::DrawItem(DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  bool selected = (item->itemState & ODS_SELECTED) != 0;
  // A checked check box and an open menu also draw as pressed.
  pressed_ = selected || (checkBox_ && checked_) || menuOpen_;
  focused_ = (item->itemState & ODS_FOCUS) != 0;
  disabled_ = (item->itemState & ODS_DISABLED) != 0;

  int oldMode = SetBkMode(dc, TRANSPARENT);
  RECT rect = item->rcItem;
  // DrawBackground may shrink rect by one pixel for the black default/focus frame, so the border
  // is drawn inside that frame.
  DrawBackground(dc, rect);
  DrawBorder(dc, rect);
  // Layout uses the original item rectangle, not the shrunken one.
  ButtonLayout layout = Layout(item->rcItem);
  DrawPicture(dc, layout);
  if (HasText()) DrawCaption(dc, layout.text);
  // Non-flat buttons always show focus; flat ones only when drawFlatFocus_ is set.
  if (focused_ && (!flat_ || drawFlatFocus_)) {
    RECT focus = item->rcItem;
    InflateRect(&focus, -kFocusInset, -kFocusInset);
    DrawFocusRect(dc, &focus);
  }
  SetBkMode(dc, oldMode);
}

void CSkinButton::OnMouseMove(WPARAM keys, LPARAM point) {
  // A drag that started elsewhere does not light the button up.
  if (!flat_ || ((keys & MK_LBUTTON) && !mouseOver_)) return;
  POINT cursor{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
  ClientToScreen(m_hWnd, &cursor);
  // Hover lights only while the button's top-level window is active, unless alwaysTrack_ is set.
  bool active = alwaysTrack_ || GetActiveWindow() == GetAncestor(m_hWnd, GA_ROOT);
  // WindowFromPoint catches a cursor that is over a window overlapping the button.
  if (WindowFromPoint(cursor) != m_hWnd || !active) {
    CancelHover();
    return;
  }
  // The redraw, sound and leave tracking happen once per entry.
  if (mouseOver_) return;
  mouseOver_ = true;
  Redraw();
  hoverSound_.Play();
  // Asks for one WM_MOUSELEAVE, which WindowProc turns into CancelHover.
  TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
  TrackMouseEvent(&track);
}

void CSkinButton::OnClicked() {
  SetFocus(m_hWnd);
  clickSound_.Play();
  // A check box toggles and does nothing else. Otherwise a menu takes precedence over the URL.
  if (checkBox_) {
    checked_ = !checked_;
    Redraw();
  } else if (menu_) {
    ShowMenu();
  } else if (!url_.IsEmpty()) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.hwnd = m_hWnd;
    info.lpVerb = "open";
    info.lpFile = url_;
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExA(&info);
  }
}

void CSkinButton::ShowMenu() {
  HWND owner = menuOwner_ ? menuOwner_ : m_hWnd;
  // The callback lets the owner adjust the menu before it is shown.
  if (menuCallbackMessage_) SendMessageA(owner, menuCallbackMessage_, reinterpret_cast<WPARAM>(menu_), menuCallbackValue_);
  RECT rect;
  GetWindowRect(m_hWnd, &rect);
  // The button draws pressed for as long as the menu is open.
  menuOpen_ = true;
  Redraw();
  // The menu opens at the button's bottom-left corner in screen coordinates. TPM_RETURNCMD with
  // TPM_NONOTIFY returns the choice instead of sending it, and 0 means dismissed.
  UINT command = static_cast<UINT>(TrackPopupMenuEx(menu_, TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                    rect.left, rect.bottom, owner, nullptr));
  menuOpen_ = false;
  Redraw();
  // The command is posted after the pressed look has been cleared.
  if (command) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void CSkinButton::HandFocusOn() {
  // Disabling the focused button has left the window without a focus; a focus that is
  // elsewhere, or a window that is not active, is left alone.
  HWND focus = GetFocus();
  if ((focus && focus != m_hWnd) || GetActiveWindow() != GetAncestor(m_hWnd, GA_ROOT)) return;
  HWND parent = GetParent(m_hWnd);
  HWND next = GetNextDlgTabItem(parent, m_hWnd, FALSE);
  // Falls back to the parent when no other tab stop exists or the search returns the button
  // itself.
  SetFocus(next && next != m_hWnd ? next : parent);
}

void CSkinButton::CancelHover() {
  if (!mouseOver_) return;
  mouseOver_ = false;
  Redraw();
}

void CSkinButton::Redraw() {
  // No erase is requested because DrawItem paints the whole rectangle.
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CSkinButton::ClearPictures() {
  for (CMaskedImage& image : images_) image.Clear();
  for (HICON& icon : icons_) {
    if (icon) DestroyIcon(icon);
    icon = nullptr;
  }
  iconSize_ = {};
}

void CSkinButton::RestoreDefaultColors() {
  static constexpr COLORREF kDefaults[static_cast<int>(Color::Count)] = {
      kDefaultBackground, kDefaultText,  // hover or pressed
      kDefaultBackground, kDefaultText,  // normal
      kDefaultBackground, kDefaultText,  // focused
  };
  // Also runs on WM_SYSCOLORCHANGE, which discards colours set with SetColor.
  std::copy(std::begin(kDefaults), std::end(kDefaults), std::begin(colors_));
}

void CSkinButton::InitToolTip() {
  // The tooltip is created on first use and reused after that.
  if (toolTip_) return;
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_BAR_CLASSES};
  InitCommonControlsEx(&classes);
  toolTip_ = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, GetModuleHandleA(nullptr), nullptr);
  SendMessageA(toolTip_, TTM_ACTIVATE, FALSE, 0);
  SendMessageA(toolTip_, TTM_SETMAXTIPWIDTH, 0, kToolTipMaxWidth);
}

void CSkinButton::DrawBackground(HDC dc, RECT& rect) {
  if (transparent_) {
    // The parent's pixels are captured once and reused until DropBackground. The cached bitmap's
    // origin matches rect's top-left.
    if (!backgroundDc_) CaptureParentBackground(dc, rect);
    SIZE size = RectSize(rect);
    BitBlt(dc, rect.left, rect.top, size.cx, size.cy, backgroundDc_, 0, 0, SRCCOPY);
    return;
  }
  // Non-flat focused or default buttons get a one-pixel black frame, and the fill starts inside
  // it.
  if (!flat_ && (focused_ || default_)) {
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&rect, -1, -1);
  }
  // Hover or pressed picks the hover colour, then focus, then normal.
  HBRUSH fill = CreateSolidBrush(StateColor(Color::HoverBackground, Color::FocusBackground, Color::NormalBackground));
  FillRect(dc, &rect, fill);
  DeleteObject(fill);
}

void CSkinButton::DrawBorder(HDC dc, const RECT& rect) const {
  RECT edge = rect;
  // Pressed: a non-flat button gets a shadow frame, and a flat one a sunken edge only when borders
  // are on.
  if (pressed_) {
    if (!flat_) {
      FrameRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
    } else if (drawBorder_) {
      DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    }
    return;
  }
  if (!flat_) {
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  } else if (drawBorder_ && mouseOver_) {
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
  }
}

void CSkinButton::DrawPicture(HDC dc, const ButtonLayout& layout) const {
  if (HICON icon = IconForState()) {
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, layout.picture.left, layout.picture.top,
               iconSize_.cx, iconSize_.cy, DST_ICON | (disabled_ ? DSS_DISABLED : DSS_NORMAL));
    return;
  }
  if (const CMaskedImage* image = ImageForState()) image->Draw(dc, layout.picture.left, layout.picture.top);
}

void CSkinButton::DrawCaption(HDC dc, const RECT& area) const {
  CString text = WindowText(m_hWnd);
  RECT measured = area;
  // DT_CALCRECT only measures the wrapped text within the area's width; nothing is drawn yet.
  DrawTextA(dc, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  RECT placed = CenterIn(area, RectSize(measured));
  if (disabled_) {
    // Embossed: a highlight copy one pixel down and right, the shadow copy on top.
    OffsetRect(&placed, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
    DrawTextA(dc, text, -1, &placed, DT_WORDBREAK | DT_CENTER);
    OffsetRect(&placed, -1, -1);
    SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
  } else {
    SetTextColor(dc, StateColor(Color::HoverText, Color::FocusText, Color::NormalText));
  }
  DrawTextA(dc, text, -1, &placed, DT_WORDBREAK | DT_CENTER);
}

void CSkinButton::CaptureParentBackground(HDC dc, const RECT& rect) {
  HWND parent = GetParent(m_hWnd);
  RECT under = rect;
  // Converts the button's client rectangle to the parent's client coordinates, where the copy is
  // taken from.
  MapWindowPoints(m_hWnd, parent, reinterpret_cast<POINT*>(&under), 2);
  SIZE size = RectSize(rect);
  backgroundDc_ = CreateCompatibleDC(dc);
  background_ = CreateCompatibleBitmap(dc, size.cx, size.cy);
  backgroundOld_ = SelectObject(backgroundDc_, background_);
  HDC parentDc = GetDC(parent);
  BitBlt(backgroundDc_, 0, 0, size.cx, size.cy, parentDc, under.left, under.top, SRCCOPY);
  ReleaseDC(parent, parentDc);
}

void CSkinButton::DropBackground() {
  if (!backgroundDc_) return;
  // The original bitmap goes back into the DC first, so the cached bitmap is no longer selected
  // when it is deleted.
  SelectObject(backgroundDc_, backgroundOld_);
  DeleteObject(background_);
  DeleteDC(backgroundDc_);
  backgroundDc_ = nullptr;
  background_ = nullptr;
  backgroundOld_ = nullptr;
}

ButtonLayout CSkinButton::Layout(const RECT& rect) const {
  SIZE picture = iconSize_;
  if (!icons_[0]) {
    const CMaskedImage* image = ImageForState();
    // Falls back to the normal image's size when the current state has no image.
    picture = image ? image->Size() : images_[kNormal].Size();
  }
  // With no picture, the whole rectangle serves for both picture and text.
  if (picture.cx == 0 && picture.cy == 0) return {rect, rect};
  // Only a pressed push button shifts its content; a checked check box stays put.
  POINT shift = pressed_ && !checkBox_ ? pressedOffset_ : POINT{0, 0};
  return LayoutButton(rect, picture, HasText(), align_, margin_, shift);
}

const CMaskedImage* CSkinButton::ImageForState() const {
  int index = kNormal;
  // Priority is pressed, then disabled (if enabled by showDisabledImage_), then hover, then
  // normal. A state with no image of its own yields null, and DrawPicture then draws no image.
  if (pressed_) {
    index = kPressed;
  } else if (disabled_ && showDisabledImage_) {
    index = kDisabled;
  } else if (mouseOver_) {
    index = kHover;
  }
  return images_[index].IsEmpty() ? nullptr : &images_[index];
}

// The hover icon is used only while hovered and only if set.
HICON CSkinButton::IconForState() const { return mouseOver_ && icons_[1] ? icons_[1] : icons_[0]; }

bool CSkinButton::HasText() const { return GetWindowTextLengthA(m_hWnd) > 0; }

COLORREF CSkinButton::StateColor(Color hoverColor, Color focusColor, Color normalColor) const {
  if (mouseOver_ || pressed_) return GetColor(hoverColor);
  return GetColor(focused_ ? focusColor : normalColor);
}
