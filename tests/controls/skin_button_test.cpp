/*
 * Tests the skinned owner-draw button hosted in a HostDialog. Each fixture opens the host, places
 * and subclasses a control, and skins it with solid TestBitmaps that each have a 10 by 10 hole in
 * the transparent colour. The tests then read the screen through Snapshot. Every state has its own
 * colour, so one pixel tells which image is drawn, and the host's colour counted inside the hole
 * shows the transparency. Hover, press, enabling, focus, menus and check boxes are driven by
 * sending messages straight to the windows.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "controls/skin_button.h"
#include "tests/controls/controls_test_ids.h"
#include "tests/controls/host_dialog.h"

namespace {

constexpr int kImageWidth = 40;
constexpr int kImageHeight = 20;
// 10 by 10 pixels, so a hole that shows only the background counts 100 pixels in the checks below.
constexpr RECT kHole{15, 5, 25, 15};  // magenta in every state image
constexpr COLORREF kNormal = RGB(220, 0, 0);
constexpr COLORREF kHover = RGB(0, 200, 0);
constexpr COLORREF kPressed = RGB(0, 0, 230);
constexpr COLORREF kDisabled = RGB(230, 230, 0);

class StateImage : public TestBitmap {
 public:
  // A solid image in its state's colour, with the hole painted in the colour the button treats as
  // transparent.
  explicit StateImage(COLORREF color) : TestBitmap(kImageWidth, kImageHeight, color) {
    Fill(kHole, CSkinButton::kTransparentColor);
  }
};

class SkinButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Open(100, 100, 300, 200);
    host_.Place(IDC_BUTTON, 20, 20, 60, 30);
    host_.Place(IDC_OTHER_BUTTON, 120, 20, 60, 30);
    // The host and its placed controls exist before the button is subclassed; the assertion stops
    // the test if subclassing fails.
    ASSERT_TRUE(button_.SubclassDlgItem(IDC_BUTTON, &host_));
  }

  // What the skin does with a button.
  void Skin(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled) {
    // A flat, borderless button with a transparent background, sized to its normal image. PaintNow
    // then paints the host before the button, so the button has the host's colour to show through
    // its hole.
    ASSERT_EQ(CSkinButton::kImagesOk, button_.SetStateImages(normal, hover, pressed, disabled));
    button_.SetDrawBorder(false);
    button_.SetTransparentBackground();
    button_.SizeToImage();
    host_.PaintNow();
  }
  void SkinWithAllImages() { Skin(normal_.Handle(), hover_.Handle(), pressed_.Handle(), disabled_.Handle()); }

  void MoveMouseOver(int x, int y) {
    // SetCursorPos puts the real cursor over the point, and WM_MOUSEMOVE is sent directly, so the
    // button takes up hover at once instead of waiting for input.
    POINT screen = ToScreen(button_.m_hWnd, x, y);
    SetCursorPos(screen.x, screen.y);
    SendMessageA(button_.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }
  // The button's pixels once it has repainted itself alone.
  Snapshot Repainted() {
    // Without RDW_ERASE or RDW_ALLCHILDREN only the button repaints, which tests that it redraws
    // the background correctly by itself.
    RedrawWindow(button_.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return Snapshot(button_.m_hWnd);
  }
  int BackgroundPixels(const Snapshot& shot) const {
    // Counts over the whole client area; a fully transparent button shows the background in all 40
    // * 20 = 800 pixels.
    return shot.Count({0, 0, shot.Width(), shot.Height()}, host_.Background());
  }

  HostDialog host_;
  CSkinButton button_;
  StateImage normal_{kNormal};
  StateImage hover_{kHover};
  StateImage pressed_{kPressed};
  StateImage disabled_{kDisabled};
};

enum class State { Normal, Hover, Pressed, Disabled };

struct StateCase {
  State state;
  COLORREF color;
  POINT imageOrigin;  // a pressed image moves by the pressed offset
};

class ButtonStateTest : public SkinButtonTest, public ::testing::WithParamInterface<StateCase> {
 protected:
  // Normal needs no action. Hover moves the mouse to (5, 5), Pressed sets the button state with
  // BM_SETSTATE, and Disabled disables the window.
  void Enter(State state) {
    switch (state) {
      case State::Normal:
        break;
      case State::Hover:
        MoveMouseOver(5, 5);
        break;
      case State::Pressed:
        SendMessageA(button_.m_hWnd, BM_SETSTATE, TRUE, 0);
        break;
      case State::Disabled:
        EnableWindow(button_.m_hWnd, FALSE);
        break;
    }
  }
};

TEST_P(ButtonStateTest, ShowsTheStateImageWithTheParentThroughItsTransparentPixels) {
  const StateCase& c = GetParam();
  SkinWithAllImages();
  Enter(c.state);
  Snapshot shot = Repainted();

  // SizeToImage has made the client area exactly the 40 by 20 normal image.
  ASSERT_EQ(kImageWidth, shot.Width());
  ASSERT_EQ(kImageHeight, shot.Height());
  EXPECT_EQ(c.color, shot.At(c.imageOrigin.x + 2, c.imageOrigin.y + 2));
  // The bottom-right pixel still shows the image, even when it is shifted by (1, 1), because the
  // shifted image is clipped at the button's edge.
  EXPECT_EQ(c.color, shot.At(kImageWidth - 1, kImageHeight - 1));
  RECT hole = kHole;
  OffsetRect(&hole, c.imageOrigin.x, c.imageOrigin.y);
  // The hole moves with the image: for Pressed it becomes {16, 6, 26, 16}, and all 100 pixels must
  // show the host's colour.
  EXPECT_EQ((hole.right - hole.left) * (hole.bottom - hole.top), shot.Count(hole, host_.Background()));
  // A pressed image drawn at (1, 1) leaves row 0 and column 0 uncovered, so the corner shows the
  // background; in every other state the corner shows the image.
  COLORREF corner = c.imageOrigin.x ? host_.Background() : c.color;
  EXPECT_EQ(corner, shot.At(0, 0));
}

INSTANTIATE_TEST_SUITE_P(EveryState, ButtonStateTest,
                         ::testing::Values(StateCase{State::Normal, kNormal, {0, 0}},
                                           StateCase{State::Hover, kHover, {0, 0}},
                                           StateCase{State::Pressed, kPressed, {1, 1}},
                                           StateCase{State::Disabled, kDisabled, {0, 0}}));

TEST_F(SkinButtonTest, AnEmptyHoverSlotShowsOnlyTheBackground) {
  // Hover gets no image, so hovering must draw nothing over the background.
  Skin(normal_.Handle(), nullptr, pressed_.Handle(), disabled_.Handle());
  MoveMouseOver(5, 5);
  ASSERT_TRUE(button_.IsMouseOver());
  Snapshot shot = Repainted();
  EXPECT_EQ(kImageWidth * kImageHeight, BackgroundPixels(shot));
}

TEST_F(SkinButtonTest, AnEmptyDisabledSlotShowsOnlyTheBackground) {
  Skin(normal_.Handle(), hover_.Handle(), pressed_.Handle(), nullptr);
  EnableWindow(button_.m_hWnd, FALSE);
  Snapshot shot = Repainted();
  EXPECT_EQ(kImageWidth * kImageHeight, BackgroundPixels(shot));
}

TEST_F(SkinButtonTest, LeavingTheButtonBringsTheNormalImageBack) {
  SkinWithAllImages();
  MoveMouseOver(5, 5);
  EXPECT_EQ(kHover, Repainted().At(2, 2));
  SendMessageA(button_.m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(button_.IsMouseOver());
  EXPECT_EQ(kNormal, Repainted().At(2, 2));
}

TEST_F(SkinButtonTest, OnlyAFlatButtonTracksTheMouse) {
  SkinWithAllImages();
  button_.SetFlat(false);
  MoveMouseOver(5, 5);
  EXPECT_FALSE(button_.IsMouseOver());
}

TEST_F(SkinButtonTest, ANullNormalImageClearsEveryImageAndRedraws) {
  SkinWithAllImages();
  EXPECT_EQ(kNormal, Repainted().At(2, 2));

  // A null normal image still answers kImagesOk; the remaining slots are cleared along with it.
  EXPECT_EQ(CSkinButton::kImagesOk,
            button_.SetStateImages(nullptr, hover_.Handle(), pressed_.Handle(), disabled_.Handle()));
  // A non-zero update region means the call invalidated the button but it has not painted yet.
  EXPECT_TRUE(GetUpdateRect(button_.m_hWnd, nullptr, FALSE)) << "the button should be invalidated";
  UpdateWindow(button_.m_hWnd);
  EXPECT_EQ(kImageWidth * kImageHeight, BackgroundPixels(Snapshot(button_.m_hWnd)));
  // With every slot cleared, hovering must not bring back the hover image given in the same call.
  MoveMouseOver(5, 5);
  EXPECT_EQ(kImageWidth * kImageHeight, BackgroundPixels(Repainted()));
}

TEST_F(SkinButtonTest, AnUnreadableImageFailsAndClearsEveryImage) {
  SkinWithAllImages();
  auto bogus = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(0x7ABC));
  // One image whose size cannot be read fails the whole call with kImageNoSize and leaves no image
  // in any slot.
  EXPECT_EQ(CSkinButton::kImageNoSize,
            button_.SetStateImages(normal_.Handle(), hover_.Handle(), bogus, disabled_.Handle()));
  EXPECT_EQ(kImageWidth * kImageHeight, BackgroundPixels(Repainted()));
}

TEST_F(SkinButtonTest, TheCallersBitmapsAreLeftAsTheyWere) {
  SkinWithAllImages();
  // The button has not painted over the transparent pixels in the caller's bitmap.
  EXPECT_EQ(CSkinButton::kTransparentColor, normal_.At(kHole.left, kHole.top));
  // The same bitmap given again still has its transparent pixels.
  Skin(normal_.Handle(), normal_.Handle(), normal_.Handle(), normal_.Handle());
  Snapshot shot = Repainted();
  EXPECT_EQ(100, shot.Count(kHole, host_.Background()));
}

TEST_F(SkinButtonTest, SizeToImageTakesTheNormalImageSize) {
  RECT before;
  GetWindowRect(button_.m_hWnd, &before);
  button_.SizeToImage();  // no image yet: nothing changes
  RECT same;
  GetWindowRect(button_.m_hWnd, &same);
  EXPECT_EQ(before.right - before.left, same.right - same.left);

  SkinWithAllImages();
  RECT after;
  GetWindowRect(button_.m_hWnd, &after);
  EXPECT_EQ(kImageWidth, after.right - after.left);
  EXPECT_EQ(kImageHeight, after.bottom - after.top);
  // Only the size follows the image; the left edge stays where it was.
  EXPECT_EQ(before.left, after.left);
}

TEST_F(SkinButtonTest, IconsReplaceImagesAndSizeTheButton) {
  TestBitmap color(16, 16, kHover);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);  // all 0: every pixel opaque
  // An icon (fIcon TRUE) with its hotspot at 0, an all-zero mask and a 16 by 16 colour bitmap in
  // the hover colour.
  ICONINFO info{TRUE, 0, 0, mask, color.Handle()};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect keeps its own copies of the bitmaps, so the mask can be deleted at once;
  // the colour bitmap is freed by the TestBitmap.
  DeleteObject(mask);
  ASSERT_NE(nullptr, icon);
  SkinWithAllImages();

  button_.SetIcons(icon, nullptr);
  button_.SizeToImage();
  // The icon takes the place of the state images, and SizeToImage now sizes the button to 16
  // pixels.
  Snapshot shot = Repainted();
  EXPECT_EQ(16, shot.Width());
  EXPECT_EQ(kHover, shot.At(8, 8));
}

TEST_F(SkinButtonTest, SystemColourChangeRestoresTheColoursAndTakesTheBackgroundAgain) {
  SkinWithAllImages();
  button_.SetColor(CSkinButton::Color::NormalText, RGB(1, 2, 3));
  host_.SetBackground(RGB(200, 120, 40));
  host_.PaintNow();
  // After the host's colour changes, the hole still shows the old default colour, which shows that
  // the button keeps the background it captured earlier.
  EXPECT_EQ(100, Snapshot(button_.m_hWnd).Count(kHole, HostDialog::kDefaultBackground)) << "the cached background";

  // WM_SYSCOLORCHANGE makes the button capture the background again and resets its colours, so the
  // text colour set above goes back to 0x666666.
  SendMessageA(button_.m_hWnd, WM_SYSCOLORCHANGE, 0, 0);
  host_.PaintNow();
  EXPECT_EQ(100, Snapshot(button_.m_hWnd).Count(kHole, RGB(200, 120, 40)));
  EXPECT_EQ(RGB(0x66, 0x66, 0x66), button_.GetColor(CSkinButton::Color::NormalText));
}

TEST_F(SkinButtonTest, WithoutTransparencyTheStateColourFillsTheButton) {
  // Focus is moved to the other button, so this one paints with its normal colour and not its
  // focused one.
  SetFocus(host_.Item(IDC_OTHER_BUTTON));  // a focused button has a colour of its own
  button_.SetColor(CSkinButton::Color::NormalBackground, RGB(10, 200, 30));
  button_.SetColor(CSkinButton::Color::HoverBackground, RGB(200, 10, 30));
  host_.PaintNow();
  // With no images and no transparency, the state's background colour fills the button.
  EXPECT_EQ(RGB(10, 200, 30), Snapshot(button_.m_hWnd).At(10, 10));
  MoveMouseOver(5, 5);
  EXPECT_EQ(RGB(200, 10, 30), Repainted().At(10, 10));
}

TEST_F(SkinButtonTest, ADisabledButtonHandsTheFocusOnOnlyWhenItHadIt) {
  CSkinButton other;
  ASSERT_TRUE(other.SubclassDlgItem(IDC_OTHER_BUTTON, &host_));
  SetFocus(button_.m_hWnd);
  ASSERT_EQ(button_.m_hWnd, GetFocus());
  // Disabling the focused button moves the focus elsewhere inside the host and off the button.
  EnableWindow(button_.m_hWnd, FALSE);
  EXPECT_NE(button_.m_hWnd, GetFocus());
  EXPECT_TRUE(IsChild(host_.m_hWnd, GetFocus()) || GetFocus() == host_.m_hWnd);

  EnableWindow(button_.m_hWnd, TRUE);
  SetFocus(other.m_hWnd);
  // When the button does not have the focus, disabling it leaves the focus where it is.
  EnableWindow(button_.m_hWnd, FALSE);
  EXPECT_EQ(other.m_hWnd, GetFocus());
}

TEST_F(SkinButtonTest, TheHoverCursorIsShownOverTheButton) {
  // A copy is used, so the button is given a cursor handle of its own.
  HCURSOR cursor = CopyCursor(LoadCursorA(nullptr, IDC_HAND));
  button_.SetHoverCursor(cursor);
  // TRUE from WM_SETCURSOR in the client area means the button set the cursor itself.
  EXPECT_EQ(TRUE, SendMessageA(button_.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(button_.m_hWnd),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(cursor, GetCursor());
}

// A standard tooltip (owned, as a popup, by the button's top-level window) with tools.
BOOL CALLBACK FindUsedToolTip(HWND hwnd, LPARAM found) {
  char name[32] = "";
  // The buffer is pre-set to empty, so a failed GetClassNameA compares as a non-matching name.
  GetClassNameA(hwnd, name, sizeof(name));
  // Tooltip windows with no tools are skipped; TRUE keeps the enumeration going.
  if (std::string(name) != TOOLTIPS_CLASSA || SendMessageA(hwnd, TTM_GETTOOLCOUNT, 0, 0) == 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  // Returning FALSE stops the enumeration at the first tooltip that has a tool.
  return FALSE;
}

TEST_F(SkinButtonTest, TooltipTextGoesToTheStandardTooltip) {
  button_.SetTooltipText("hello");
  // Setting the text a second time must update the one existing tool and not add another.
  button_.SetTooltipText("hello again");
  HWND toolTip = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindUsedToolTip, reinterpret_cast<LPARAM>(&toolTip));
  ASSERT_NE(nullptr, toolTip);
  EXPECT_EQ(host_.m_hWnd, GetWindow(toolTip, GW_OWNER));
  EXPECT_EQ(1, SendMessageA(toolTip, TTM_GETTOOLCOUNT, 0, 0));

  char text[32] = "";
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.hwnd = button_.m_hWnd;
  // The tool is identified by the button's window and by a uId equal to that same handle.
  tool.uId = reinterpret_cast<UINT_PTR>(button_.m_hWnd);
  tool.lpszText = text;
  // wParam gives the buffer size, so the copied text cannot overrun the 32 bytes.
  SendMessageA(toolTip, TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ("hello again", text);
}

// Once a popup menu is open (its loop dispatches the timer), chooses its second item with
// the keyboard; gives up after a second with Escape, so that no test can hang in it.
class MenuChooser {
 public:
  // The target and the tick count are static because a TimerProc has no user pointer, so only one
  // chooser can run at a time.
  explicit MenuChooser(HWND target) {
    target_ = target;
    ticks_ = 0;
    // A timer with no window calls Tick from whatever loop is dispatching this thread's messages,
    // which includes the menu's modal loop.
    timer_ = SetTimer(nullptr, 0, 50, &MenuChooser::Tick);
  }
  // Destroying the chooser kills the timer, so ticks stop once the menu has closed.
  ~MenuChooser() { KillTimer(nullptr, timer_); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ++ticks_;
    // After about 100 ms, two Down keys move from no selection to the second item, and Return
    // chooses it.
    if (ticks_ == 2) {
      for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageA(target_, WM_KEYDOWN, key, 1);
    } else if (ticks_ == 20) {
      PostMessageA(target_, WM_KEYDOWN, VK_ESCAPE, 1);
    }
  }
  static HWND target_;
  static int ticks_;
  UINT_PTR timer_;
};

HWND MenuChooser::target_ = nullptr;
int MenuChooser::ticks_ = 0;

TEST_F(SkinButtonTest, AClickOpensTheMenuAndPostsTheChosenCommandToItsOwner) {
  // The owner receives this message before the menu opens, with the menu in wParam and the value 7
  // in lParam.
  constexpr UINT kBeforeMenu = WM_APP + 3;
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 41, "first");
  AppendMenuA(popup, MF_STRING, 42, "second");
  std::vector<LPARAM> callbacks;
  host_.onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
    if (message == kBeforeMenu && reinterpret_cast<HMENU>(wParam) == popup) callbacks.push_back(lParam);
    return false;
  };
  button_.SetMenu(popup, host_.m_hWnd, kBeforeMenu, 7);
  SetForegroundWindow(host_.m_hWnd);
  {
    // The chooser must exist before the click, because BM_CLICK returns only once the menu's loop
    // has ended; the block's end then kills its timer.
    MenuChooser chooser(host_.m_hWnd);
    SendMessageA(button_.m_hWnd, BM_CLICK, 0, 0);
  }
  // Exactly one notification came before the menu, and it carried the 7 given to SetMenu.
  EXPECT_EQ(std::vector<LPARAM>{7}, callbacks);
  MSG posted{};
  // The chosen command was posted, not sent, so it is still waiting in the host's queue.
  ASSERT_TRUE(PeekMessageA(&posted, host_.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  // 42 is the id of the second item, the one the chooser selected.
  EXPECT_EQ(42u, posted.wParam);
}

class CheckBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Open(100, 100, 300, 200);
    // No SizeToImage here, so the control is placed at the image size directly.
    host_.Place(IDC_CHECK, 20, 20, kImageWidth, kImageHeight);
    ASSERT_TRUE(box_.SubclassDlgItem(IDC_CHECK, &host_));
    // The disabled slot stays empty; the check box uses only the other three images.
    ASSERT_EQ(CSkinButton::kImagesOk,
              box_.SetStateImages(normal_.Handle(), hover_.Handle(), pressed_.Handle(), nullptr));
    host_.PaintNow();
  }
  COLORREF Shown() {
    RedrawWindow(box_.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return Snapshot(box_.m_hWnd).At(2, 2);
  }

  HostDialog host_;
  CSkinButton box_;
  StateImage normal_{kNormal};
  StateImage hover_{kHover};
  StateImage pressed_{kPressed};
};

TEST_F(CheckBoxTest, AClickTogglesTheCheckBeforeTheParentHearsOfIt) {
  EXPECT_TRUE(box_.IsCheckBox());
  // The low bits of the style hold the button type, which stays owner-draw even though the control
  // reports itself as a check box.
  EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrA(box_.m_hWnd, GWL_STYLE) & 0x1F);
  std::vector<LRESULT> stateSeenByParent;
  host_.onMessage = [&](UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_CHECK) {
      // Reading the check inside the parent's WM_COMMAND records the state at the moment the
      // parent is notified.
      stateSeenByParent.push_back(SendMessageA(box_.m_hWnd, BM_GETCHECK, 0, 0));
    }
    return false;
  };

  SendMessageA(box_.m_hWnd, BM_CLICK, 0, 0);
  EXPECT_TRUE(box_.IsChecked());
  EXPECT_EQ(kPressed, Shown()) << "a checked box shows its pressed image";
  SendMessageA(box_.m_hWnd, BM_CLICK, 0, 0);
  // The parent sees the new state on each click: checked after the first, unchecked after the
  // second.
  EXPECT_EQ((std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED}), stateSeenByParent);
  EXPECT_EQ(kNormal, Shown());
}

TEST_F(CheckBoxTest, SetCheckTakesCheckedAndIndeterminateAsChecked) {
  const struct {
    WPARAM state;
    LRESULT read;
  } cases[] = {{BST_CHECKED, BST_CHECKED}, {BST_UNCHECKED, BST_UNCHECKED}, {BST_INDETERMINATE, BST_CHECKED}};
  for (const auto& c : cases) {
    SendMessageA(box_.m_hWnd, BM_SETCHECK, c.state, 0);
    EXPECT_EQ(c.read, SendMessageA(box_.m_hWnd, BM_GETCHECK, 0, 0)) << c.state;
  }
}

TEST(DefaultButton, FollowsTheStyleTheDialogManagerSets) {
  HostDialog host;
  host.Open(100, 100, 300, 200);
  CSkinButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_DEFAULT_BUTTON, &host));
  // The template marks this control as the default button, and the button reports that both
  // through IsDefault and through its dialog code.
  EXPECT_TRUE(button.IsDefault());
  EXPECT_TRUE(SendMessageA(button.m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);

  // BM_SETSTYLE with BS_PUSHBUTTON is how the dialog manager takes default status away; TRUE asks
  // for a redraw.
  SendMessageA(button.m_hWnd, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_FALSE(button.IsDefault());
  EXPECT_TRUE(SendMessageA(button.m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON);
  // Only the default flag is followed; the control's type stays owner-draw.
  EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrA(button.m_hWnd, GWL_STYLE) & 0x1F);
}

}  // namespace
