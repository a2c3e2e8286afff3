/*
 * Tests the gallery dialog as drawn on screen. SetUp creates the dialog at a fixed place, gives
 * its tooltip the fake timers, shows its states, and paints everything synchronously. Each test
 * then compares Snapshot pixels with pixels read straight from the gallery's source pictures.
 * BackgroundUnder maps a control's point into the dialog's client area to find the background
 * pixel that transparency should reveal.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "gallery/gallery_dialog.h"
#include "gallery/gallery_pictures.h"
#include "tests/controls/fake_tip_timers.h"
#include "tests/controls/host_dialog.h"

namespace {

// A pixel of a picture.
COLORREF PictureAt(HBITMAP picture, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  // The previous bitmap is selected back before DeleteDC, so the picture does not stay selected
  // into a DC that is being destroyed.
  HGDIOBJ old = SelectObject(dc, picture);
  COLORREF color = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return color;
}

// Where a control sits in the gallery's client area.
POINT OriginOf(HWND control) {
  POINT origin{0, 0};
  // Maps the control's client origin into its parent's client coordinates, which are the
  // coordinates of the background picture.
  MapWindowPoints(control, GetParent(control), &origin, 1);
  return origin;
}

class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    ASSERT_TRUE(gallery_.Create());
    // SWP_NOSIZE keeps the dialog's own size; it is only moved to (100, 100) and shown without
    // taking activation.
    SetWindowPos(gallery_.m_hWnd, HWND_TOP, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // With the fake timers in place, the tooltip test can bring the tip up by calling Advance
    // instead of waiting.
    gallery_.ToolTip().SetTimers(&timers_);
    gallery_.ShowStates();
    // RDW_UPDATENOW paints the dialog and all its children before returning, so the snapshots
    // taken next see finished pixels.
    RedrawWindow(gallery_.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  // The background picture's pixel under a point of a control.
  COLORREF BackgroundUnder(HWND control, int x, int y) const {
    POINT origin = OriginOf(control);
    return PictureAt(gallery_.Pictures().Background(), origin.x + x, origin.y + y);
  }

  CGalleryDlg gallery_;
  FakeTipTimers timers_;
};

TEST_F(GalleryTest, EveryButtonShowsItsStatesPictureOverTheBackground) {
  for (int state = 0; state < CGalleryDlg::kButtonCount; ++state) {
    HWND button = gallery_.Button(state).m_hWnd;
    Snapshot shot(button);
    // The pressed button draws its picture one pixel right and one down, so picture pixel (10, 18)
    // is looked for at (11, 19).
    int shift = state == CSkinButton::kPressed ? 1 : 0;
    HBITMAP picture = gallery_.Pictures().ButtonState(state);
    EXPECT_EQ(PictureAt(picture, 10, 18), shot.At(10 + shift, 18 + shift)) << "state " << state;
    EXPECT_EQ(PictureAt(picture, 60, 30), shot.At(60 + shift, 30 + shift)) << "state " << state;
    EXPECT_EQ(BackgroundUnder(button, 0, 0), shot.At(0, 0)) << "the rounded corner of state " << state;
  }
}

TEST_F(GalleryTest, TheBarsAreFilledToTheirPositions) {
  // Inside 220 pixels: 0, 35 and 70 percent, and past the full scale one short of the end.
  const int filled[CGalleryDlg::kBarCount] = {0, 77, 154, 219};
  COLORREF trough = PictureAt(gallery_.Pictures().BarBackground(), 100, 5);
  for (int i = 0; i < CGalleryDlg::kBarCount; ++i) {
    Snapshot shot(gallery_.Bar(i).m_hWnd);
    // The row y = 5 from x = 1 to 221 covers the 220 inner pixels; the pixels still showing the
    // trough are the unfilled ones, so bar 1 should have 220 - 77 = 143.
    EXPECT_EQ(220 - filled[i], shot.Count({1, 5, 221, 6}, trough)) << "bar " << i;
  }
}

TEST_F(GalleryTest, TheNoticeShowsTheBackgroundThroughItsWhite) {
  HWND notice = gallery_.Notice().m_hWnd;
  Snapshot shot(notice);
  int offset = CGalleryDlg::kNoticeOffset;
  HBITMAP picture = gallery_.Pictures().Notice();
  // The picture row at 2 + offset is what the control shows at row 2, so this white pixel must
  // come out as the background.
  ASSERT_EQ(RGB(255, 255, 255), PictureAt(picture, 2, 2 + offset));
  EXPECT_EQ(BackgroundUnder(notice, 2, 2), shot.At(2, 2));
  COLORREF bullet = PictureAt(picture, 10, 92);  // the second paragraph's bullet
  ASSERT_NE(RGB(255, 255, 255), bullet);
  // The notice shows its picture shifted up by kNoticeOffset, so picture row 92 appears at row 92
  // - offset.
  EXPECT_EQ(bullet, shot.At(10, 92 - offset));
}

TEST_F(GalleryTest, TheHoverButtonsTooltipComesUp) {
  EXPECT_TRUE(gallery_.Button(CSkinButton::kHover).IsMouseOver());
  EXPECT_FALSE(IsWindowVisible(gallery_.ToolTip().m_hWnd));
  // 500 ms on the fake clock fires the tooltip's pending timer, which shows the tip.
  timers_.Advance(500);
  EXPECT_TRUE(IsWindowVisible(gallery_.ToolTip().m_hWnd));
  EXPECT_FALSE(gallery_.ToolTip().ShownText().empty());
}

}  // namespace
