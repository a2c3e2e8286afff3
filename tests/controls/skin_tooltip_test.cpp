/*
 * Drives the skinned tooltip through a host dialog with two side-by-side tool windows, feeding it
 * synthetic messages through RelayEvent and advancing fake timers instead of waiting. The tests
 * pin its timing (500 ms before showing, 5000 ms of display) and its placement below the cursor or
 * above its tool. They also cover which messages end a tip, text wrapping, expandable tips,
 * owner-supplied text, its font and its refusal to activate. Each test calls Open first, since
 * SetTimers and AddTool need a created tip.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "controls/skin_tooltip.h"
#include "tests/controls/controls_test_ids.h"
#include "tests/controls/fake_tip_timers.h"
#include "tests/controls/host_dialog.h"

namespace {

int ScreenWidth() { return GetSystemMetrics(SM_CXVIRTUALSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYVIRTUALSCREEN); }

class SkinToolTipTest : public ::testing::Test {
 protected:
  // Two tools side by side near the top of a host at (x, y).
  void Open(int x, int y, const char* textA = "Tool A", const char* textB = "Tool B") {
    host_.Open(x, y, 300, 120);
    host_.Place(IDC_BUTTON, 20, 20, 80, 30);
    host_.Place(IDC_OTHER_BUTTON, 150, 20, 80, 30);
    ASSERT_TRUE(a_.SubclassDlgItem(IDC_BUTTON, &host_));
    ASSERT_TRUE(b_.SubclassDlgItem(IDC_OTHER_BUTTON, &host_));
    ASSERT_TRUE(tip_.Create(&host_));
    tip_.SetTimers(&timers_);
    ASSERT_TRUE(tip_.AddTool(&a_, textA));
    ASSERT_TRUE(tip_.AddTool(&b_, textB));
  }
  // Starting the cursor at screen point (0, 0) keeps it off every tool before a test's first move.
  void SetUp() override { SetCursorPos(0, 0); }

  // Puts the cursor at a screen point and relays the move as the owner's loop would.
  void MoveTo(POINT screen) {
    SetCursorPos(screen.x, screen.y);
    MSG msg{};
    // The target window comes from the cursor's point, as a real move message would carry, so a
    // move over the tip or the host differs from one over a tool.
    msg.hwnd = WindowFromPoint(screen);
    msg.message = WM_MOUSEMOVE;
    msg.pt = screen;
    tip_.RelayEvent(&msg);
  }
  void MoveOnto(CWnd& tool) { MoveTo(ToScreen(tool.m_hWnd, 10, 10)); }
  void Relay(UINT message) {
    MSG msg{};
    // Relayed messages always name tool A but take their point from the real cursor, so callers
    // place the cursor with SetCursorPos first to decide where a press lands.
    msg.hwnd = a_.m_hWnd;
    msg.message = message;
    GetCursorPos(&msg.pt);
    tip_.RelayEvent(&msg);
  }
  // Shows tool A's tip: the delay, then the tip.
  void ShowA() {
    MoveOnto(a_);
    timers_.Advance(500);
    ASSERT_TRUE(Shown());
  }
  // Hides the tip with a key and takes the cursor off every tool.
  void Dismiss() {
    Relay(WM_KEYDOWN);
    // This point lies in the host away from both tools, which span x 20 to 100 and 150 to 230.
    MoveTo(ToScreen(host_.m_hWnd, 280, 100));
  }
  bool Shown() const { return IsWindowVisible(tip_.m_hWnd) != FALSE; }
  RECT TipRect() const {
    RECT rect;
    GetWindowRect(tip_.m_hWnd, &rect);
    return rect;
  }

  HostDialog host_;
  CWnd a_;
  CWnd b_;
  CSkinToolTip tip_;
  FakeTipTimers timers_;
};

TEST_F(SkinToolTipTest, ShowsTheToolsTextAfterTheDelayBelowTheCursor) {
  Open(100, 100);
  MoveOnto(a_);
  timers_.Advance(499);
  EXPECT_FALSE(Shown());
  timers_.Advance(1);
  ASSERT_TRUE(Shown());
  EXPECT_EQ("Tool A", tip_.ShownText());
  POINT cursor = ToScreen(a_.m_hWnd, 10, 10);
  EXPECT_EQ(cursor.x, TipRect().left);
  // The tip's top-left corner sits at the cursor's x and 20 pixels below the cursor's y.
  EXPECT_EQ(cursor.y + 20, TipRect().top);
}

TEST_F(SkinToolTipTest, PaintsAFramedTipInTheSystemColours) {
  Open(100, 100);
  ShowA();
  UpdateWindow(tip_.m_hWnd);
  Snapshot shot(tip_.m_hWnd);
  EXPECT_EQ(RGB(0, 0, 0), shot.At(0, 0));
  EXPECT_EQ(RGB(0, 0, 0), shot.At(shot.Width() - 1, shot.Height() - 1));
  EXPECT_EQ(GetSysColor(COLOR_INFOBK), shot.At(1, 1));
}

TEST_F(SkinToolTipTest, ToolsTakeTheColoursSetBeforeTheyAreAdded) {
  host_.Open(100, 100, 300, 120);
  host_.Place(IDC_BUTTON, 20, 20, 80, 30);
  ASSERT_TRUE(a_.SubclassDlgItem(IDC_BUTTON, &host_));
  ASSERT_TRUE(tip_.Create(&host_));
  tip_.SetTimers(&timers_);
  tip_.SetColors(RGB(255, 255, 0), RGB(0, 0, 128));
  ASSERT_TRUE(tip_.AddTool(&a_, "coloured"));
  ShowA();
  UpdateWindow(tip_.m_hWnd);
  Snapshot shot(tip_.m_hWnd);
  EXPECT_EQ(RGB(0, 0, 128), shot.At(1, 1));
  EXPECT_GT(shot.Count({0, 0, shot.Width(), shot.Height()}, RGB(255, 255, 0)), 0) << "yellow text";
}

TEST_F(SkinToolTipTest, MovingToAnotherToolHidesTheTipAndShowsTheOtherAfterTheDelay) {
  Open(100, 100);
  ShowA();
  MoveOnto(b_);
  EXPECT_FALSE(Shown());
  timers_.Advance(499);
  EXPECT_FALSE(Shown());
  timers_.Advance(1);
  ASSERT_TRUE(Shown());
  EXPECT_EQ("Tool B", tip_.ShownText());
}

TEST_F(SkinToolTipTest, LeavingTheToolBeforeTheDelayShowsNothing) {
  Open(100, 100);
  MoveOnto(a_);
  timers_.Advance(200);
  MoveTo(ToScreen(host_.m_hWnd, 280, 100));
  timers_.Advance(1000);
  EXPECT_FALSE(Shown());
}

TEST_F(SkinToolTipTest, TheTipGoesAfterTheDisplayTime) {
  Open(100, 100);
  ShowA();
  // At 4500 ms after showing, the tip is still up; at 5000 ms it goes.
  timers_.Advance(4500);
  EXPECT_TRUE(Shown());
  timers_.Advance(500);
  EXPECT_FALSE(Shown());
  MoveTo(ToScreen(a_.m_hWnd, 12, 12));
  timers_.Advance(1000);
  EXPECT_FALSE(Shown()) << "not again while the cursor stays on the tool";
}

TEST_F(SkinToolTipTest, TheTipStaysWhileTheCursorRestsOnIt) {
  Open(100, 100);
  ShowA();
  RECT tip = TipRect();
  MoveTo({(tip.left + tip.right) / 2, (tip.top + tip.bottom) / 2});
  // 20000 ms is far past the display time, yet a cursor resting on the tip keeps it open.
  timers_.Advance(20000);
  EXPECT_TRUE(Shown());
}

TEST_F(SkinToolTipTest, AKeyHidesTheTipUntilTheCursorEntersAToolAgain) {
  Open(100, 100);
  ShowA();
  Relay(WM_KEYDOWN);
  EXPECT_FALSE(Shown());
  MoveTo(ToScreen(a_.m_hWnd, 20, 15));
  timers_.Advance(2000);
  EXPECT_FALSE(Shown());

  Dismiss();  // off every tool
  // After a key, only leaving every tool and coming back re-arms the delay.
  MoveOnto(a_);
  timers_.Advance(500);
  EXPECT_TRUE(Shown());
}

TEST_F(SkinToolTipTest, ButtonsAndKeysEndATipAndAPlainLeftPressOnItDoesNot) {
  const UINT hiding[] = {WM_KEYDOWN, WM_CHAR, WM_SYSKEYDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_LBUTTONDBLCLK,
                         WM_NCLBUTTONDOWN};
  Open(100, 100);
  for (UINT message : hiding) {
    ShowA();
    Relay(message);
    EXPECT_FALSE(Shown()) << message;
    Dismiss();
  }
  ShowA();
  RECT tip = TipRect();
  // Relay uses the cursor's position, so a cursor inside the tip makes the left press land on it;
  // the later press at (0, 0) lands off the tip and hides it.
  SetCursorPos(tip.left + 2, tip.top + 2);
  Relay(WM_LBUTTONDOWN);
  EXPECT_TRUE(Shown()) << "a press on the tip itself";
  SetCursorPos(0, 0);
  Relay(WM_LBUTTONDOWN);
  EXPECT_FALSE(Shown());
}

TEST_F(SkinToolTipTest, ATipThatWouldLeaveTheBottomGoesAboveItsTool) {
  // The host sits 60 pixels above the screen's bottom, so a tip below the cursor would not fit and
  // moves above tool A, its bottom meeting the tool's top.
  Open(100, ScreenHeight() - 60);
  ShowA();
  RECT tool;
  GetWindowRect(a_.m_hWnd, &tool);
  EXPECT_EQ(tool.top, TipRect().bottom);
}

TEST_F(SkinToolTipTest, ATipThatWouldLeaveTheRightEdgeMovesLeft) {
  // A long text on a host 110 pixels from the right edge makes the tip end exactly at the screen
  // width.
  Open(ScreenWidth() - 110, 100, "A text long enough to be wider than what is left of the screen");
  ShowA();
  EXPECT_EQ(ScreenWidth(), TipRect().right);
}

TEST_F(SkinToolTipTest, AMaximumWidthWrapsTheText) {
  Open(100, 100, "A text long enough to be wrapped at one hundred pixels");
  ShowA();
  RECT single = TipRect();
  Dismiss();
  tip_.SetMaxTipWidth(100);  // also for the tools already there
  ShowA();
  RECT wrapped = TipRect();
  // The widths are compared against 106, which allows 6 pixels beyond the 100-pixel maximum; the
  // wrapped tip must be narrower and taller than the single-line one.
  EXPECT_GT(single.right - single.left, 106);
  EXPECT_LE(wrapped.right - wrapped.left, 106);
  EXPECT_GT(wrapped.bottom - wrapped.top, single.bottom - single.top);
}

TEST_F(SkinToolTipTest, AClickOpensAndClosesAnExpandableTip) {
  Open(100, 100, "Summary\rThe details under the summary");
  ShowA();
  // A carriage return splits the summary from the details. Collapsed, the tip shows the summary
  // with two trailing spaces; expanded, it shows the whole text after two leading spaces.
  EXPECT_EQ("Summary  ", tip_.ShownText());
  RECT collapsed = TipRect();

  // The press goes straight to the tip window and toggles it; the tip grows downward and keeps its
  // left edge.
  SendMessageA(tip_.m_hWnd, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ("  Summary\rThe details under the summary", tip_.ShownText());
  EXPECT_GT(TipRect().bottom - TipRect().top, collapsed.bottom - collapsed.top);
  EXPECT_EQ(collapsed.left, TipRect().left);

  SendMessageA(tip_.m_hWnd, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ("Summary  ", tip_.ShownText());
}

struct CallbackCase {
  const char* name;
  bool fromResource;
  const char* expected;
};

class CallbackTextTest : public SkinToolTipTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackTextTest, TheOwnerIsAskedForTheText) {
  const CallbackCase& c = GetParam();
  // Giving LPSTR_TEXTCALLBACKA as the text makes the tip ask its owner for the text through
  // WM_NOTIFY with TTN_NEEDTEXTA.
  Open(100, 100, LPSTR_TEXTCALLBACKA);
  int asked = 0;
  // Returning true claims the notification; other messages, and notifications from other windows,
  // return false and are left to the host.
  host_.onMessage = [&](UINT message, WPARAM, LPARAM lParam, LRESULT&) {
    if (message != WM_NOTIFY) return false;
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    if (info->hdr.code != TTN_NEEDTEXTA || info->hdr.hwndFrom != tip_.m_hWnd) return false;
    ++asked;
    // The resource case returns a module handle and a string id, so the tip loads the text from
    // resources; the other case returns a plain pointer.
    if (c.fromResource) {
      info->hinst = GetModuleHandleA(nullptr);
      info->lpszText = MAKEINTRESOURCEA(IDS_TIP);
    } else {
      info->lpszText = const_cast<char*>("from the owner");
    }
    return true;
  };
  ShowA();
  EXPECT_EQ(c.expected, tip_.ShownText());
  // Showing one tip asks the owner exactly once.
  EXPECT_EQ(1, asked);
}

INSTANTIATE_TEST_SUITE_P(Answers, CallbackTextTest,
                         ::testing::Values(CallbackCase{"text", false, "from the owner"},
                                           CallbackCase{"resource", true, "from the resources"}),
                         [](const ::testing::TestParamInfo<CallbackCase>& info) { return info.param.name; });

TEST_F(SkinToolTipTest, NeverActivatesAndKeepsAReadableFont) {
  Open(100, 100);
  // MA_NOACTIVATE keeps a click on the tip from taking activation away from the owner.
  EXPECT_EQ(MA_NOACTIVATE, SendMessageA(tip_.m_hWnd, WM_MOUSEACTIVATE, 0, 0));

  LOGFONTA wanted{};
  wanted.lfHeight = 17;
  lstrcpyA(wanted.lfFaceName, "Verdana");
  HFONT font = CreateFontIndirectA(&wanted);
  SendMessageA(tip_.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // The font is deleted right after WM_SETFONT, so reading back a height of 17 proves the copy is
  // the tip's own.
  DeleteObject(font);
  LOGFONTA used{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(tip_.m_hWnd, WM_GETFONT, 0, 0)), sizeof(used), &used);
  EXPECT_EQ(17, used.lfHeight) << "the tip keeps its own copy";

  SendMessageA(tip_.m_hWnd, WM_SETFONT, 0, FALSE);  // unreadable: the status bar font
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(tip_.m_hWnd, WM_GETFONT, 0, 0)), sizeof(used), &used);
  EXPECT_EQ(metrics.lfStatusFont.lfHeight, used.lfHeight);
}

TEST(SkinToolTip, AddToolNeedsAWindow) {
  HostDialog host;
  host.Open(100, 100, 300, 120);
  CSkinToolTip tip;
  ASSERT_TRUE(tip.Create(&host));
  CWnd none;
  // AddTool refuses both a null window and a CWnd that holds no window handle.
  EXPECT_FALSE(tip.AddTool(nullptr, "x"));
  EXPECT_FALSE(tip.AddTool(&none, "x"));
}

}  // namespace
