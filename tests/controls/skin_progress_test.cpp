/*
 * Checks that the skinned progress bar tiles its bar image from the first inside column over a
 * width set by its position, and leaves the rest showing the parent. It also checks that it falls
 * back to the standard control when it has no image. Each test paints one 102 x 12 bar, with its
 * edge styles removed, in a fresh host dialog and reads pixels back from a snapshot of the bar
 * window.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "controls/skin_progress.h"
#include "tests/controls/controls_test_ids.h"
#include "tests/controls/host_dialog.h"

namespace {

// The bar is 102 x 12: its inside is 100 x 10, drawn from (1, 1).
constexpr int kBarWidth = 102;
constexpr int kBarHeight = 12;
constexpr int kRow = 5;
constexpr COLORREF kLeftTile = RGB(0, 180, 0);
constexpr COLORREF kRightTile = RGB(0, 0, 200);

class SkinProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An 8 x 4 tile, its left half one colour and its right half another, shows the tiling.
    tile_.Fill({4, 0, 8, 4}, kRightTile);
    host_.Open(100, 100, 200, 100);
    host_.Place(IDC_PROGRESS, 10, 10, kBarWidth, kBarHeight);
    // Clearing the extended style removes any client or static edge, so the window is exactly the
    // 102 x 12 bar. The SWP_FRAMECHANGED call that follows makes Windows recompute the frame;
    // without it the old edge would still take room.
    SetWindowLongPtrA(host_.Item(IDC_PROGRESS), GWL_EXSTYLE, 0);
    SetWindowPos(host_.Item(IDC_PROGRESS), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(bar_.SubclassDlgItem(IDC_PROGRESS, &host_));
    EXPECT_TRUE(bar_.SetBarImage(tile_.Handle()));
  }

  Snapshot ShowAt(int position) {
    bar_.m_nPos = position;
    host_.PaintNow();
    return Snapshot(bar_.m_hWnd);
  }
  // The colour the tiled image has at a column of the bar's inside.
  static COLORREF TileAt(int column) { return (column - 1) % 8 < 4 ? kLeftTile : kRightTile; }
  // Columns 1.. filled with the tiled image, the rest showing the parent.
  void ExpectFilled(const Snapshot& shot, int filled) {
    // Example: position 50 gives 50 filled columns. Columns 1 to 50 must follow the tile pattern
    // (column 1 the left colour, column 5 the right colour), and columns 0 and 51 to 101 must show
    // the host's background.
    for (int x = 0; x < kBarWidth; ++x) {
      COLORREF expected = x >= 1 && x <= filled ? TileAt(x) : host_.Background();
      ASSERT_EQ(expected, shot.At(x, kRow)) << "column " << x;
    }
  }

  HostDialog host_;
  CSkinProgress bar_;
  TestBitmap tile_{8, 4, kLeftTile};
};

struct FillCase {
  int position;
  int filledColumns;
};

class FilledWidthTest : public SkinProgressTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FilledWidthTest, TilesTheImageOverTheFilledWidth) {
  ExpectFilled(ShowAt(GetParam().position), GetParam().filledColumns);
}

// One position unit fills one column of the 100-wide inside, and a position of 150 is expected to
// fill 99 columns.
INSTANTIATE_TEST_SUITE_P(Positions, FilledWidthTest,
                         ::testing::Values(FillCase{0, 0}, FillCase{50, 50}, FillCase{100, 100},
                                           FillCase{150, 99}));

TEST_F(SkinProgressTest, WithoutABackgroundImageTheLastInsideRowStaysEmpty) {
  Snapshot shot = ShowAt(100);
  EXPECT_EQ(TileAt(5), shot.At(5, 1));
  EXPECT_EQ(TileAt(5), shot.At(5, kBarHeight - 3));
  // Rows 1 to kBarHeight - 3 carry the fill, while row kBarHeight - 2, the inside's last row,
  // shows the parent. TileAt(5) is the right-hand colour because (5 - 1) % 8 is 4.
  EXPECT_EQ(host_.Background(), shot.At(5, kBarHeight - 2));
}

TEST_F(SkinProgressTest, ABackgroundImageIsCopiedFirstAndTheBarFillsItsWholeInside) {
  TestBitmap background(kBarWidth, kBarHeight, RGB(250, 250, 250));
  bar_.SetBackgroundImage(background.Handle());
  Snapshot shot = ShowAt(50);
  EXPECT_EQ(RGB(250, 250, 250), shot.At(0, 0));
  EXPECT_EQ(RGB(250, 250, 250), shot.At(60, kRow));
  EXPECT_EQ(TileAt(5), shot.At(5, kBarHeight - 2));
}

TEST_F(SkinProgressTest, AShrinkingBarLeavesNothingOfItsFormerFill) {
  ExpectFilled(ShowAt(80), 80);
  bar_.m_nPos = 20;
  // Only the bar is repainted, not the host, so the bar itself must clear columns 21 to 80 that
  // held the earlier fill.
  RedrawWindow(bar_.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);  // the bar alone
  ExpectFilled(Snapshot(bar_.m_hWnd), 20);
}

TEST_F(SkinProgressTest, WithoutAnImageTheStandardControlPaints) {
  bar_.SetBarImage(nullptr);
  SendMessageA(bar_.m_hWnd, PBM_SETPOS, 50, 0);
  Snapshot shot = ShowAt(50);
  EXPECT_EQ(0, shot.Count({0, 0, kBarWidth, kBarHeight}, kLeftTile));
  EXPECT_LT(shot.Count({0, 0, kBarWidth, kBarHeight}, host_.Background()), kBarWidth * kBarHeight);
}

TEST_F(SkinProgressTest, KeepsTheLabelFormatForItsOwner) {
  bar_.SetLabelFormat("%d%%");
  EXPECT_STREQ("%d%%", bar_.LabelFormat());
}

TEST_F(SkinProgressTest, AnswersEraseWithoutErasing) {
  HDC dc = GetDC(bar_.m_hWnd);
  // A nonzero answer tells Windows the background is already handled.
  EXPECT_EQ(1, SendMessageA(bar_.m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
  ReleaseDC(bar_.m_hWnd, dc);
}

}  // namespace
