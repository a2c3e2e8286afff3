#include <gtest/gtest.h>

#include "controls/scroll_image.h"
#include "controls/transparent_static.h"
#include "tests/controls/controls_test_ids.h"
#include "tests/controls/host_dialog.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 210);

// A 20 x 60 picture: rows 0-29 black on the left and white on the right, rows 30-59
// white on the left and blue on the right.
class TallPicture : public TestBitmap {
 public:
  TallPicture() : TestBitmap(20, 60, kBlack) {
    Fill({10, 0, 20, 30}, kWhite);
    Fill({0, 30, 10, 60}, kWhite);
    Fill({10, 30, 20, 60}, kBlue);
  }
};

struct ScrollCase {
  int offset;
  int controlWidth;
  POINT left;  // a point in the left half of the control
  COLORREF leftColor;
  POINT right;
  COLORREF rightColor;
};

class ScrollImageTest : public ::testing::TestWithParam<ScrollCase> {
 protected:
  HostDialog host_;
  CScrollImage picture_;
  TallPicture bitmap_;
};

// kParent stands for "the host's background shows through".
constexpr COLORREF kParent = 0xFF000000;

TEST_P(ScrollImageTest, ShowsTheSliceAtTheOffsetWithWhiteTransparent) {
  const ScrollCase& c = GetParam();
  host_.Open(100, 100, 200, 100);
  host_.Place(IDC_PICTURE, 10, 10, c.controlWidth, 20);
  ASSERT_TRUE(picture_.SubclassDlgItem(IDC_PICTURE, &host_));
  picture_.m_hBitmap = bitmap_.Handle();
  picture_.m_nBitmapWidth = 20;
  picture_.m_nBitmapHeight = 60;
  picture_.m_nScrollOffset = c.offset;
  host_.PaintNow();

  Snapshot shot(picture_.m_hWnd);
  auto expected = [&](COLORREF color) { return color == kParent ? host_.Background() : color; };
  EXPECT_EQ(expected(c.leftColor), shot.At(c.left.x, c.left.y));
  EXPECT_EQ(expected(c.rightColor), shot.At(c.right.x, c.right.y));
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ScrollImageTest,
    ::testing::Values(ScrollCase{0, 20, {5, 5}, kBlack, {15, 5}, kParent},       // the top of the picture
                      ScrollCase{30, 20, {5, 5}, kParent, {15, 5}, kBlue},       // its lower half
                      ScrollCase{20, 20, {5, 5}, kBlack, {5, 15}, kParent},      // across the border
                      ScrollCase{55, 20, {5, 19}, kParent, {15, 19}, kBlue},     // held inside the picture
                      ScrollCase{0, 40, {15, 5}, kBlack, {30, 5}, kParent}));    // stretched to the width

class TransparentStaticTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Open(100, 100, 300, 100);
    host_.Place(IDC_LABEL, 10, 10, 280, 20);
    ASSERT_TRUE(label_.SubclassDlgItem(IDC_LABEL, &host_));
  }
  // Pixels of the label that are not the parent's: its text.
  int TextPixels(const RECT& area) {
    Snapshot shot(label_.m_hWnd);
    int all = (area.right - area.left) * (area.bottom - area.top);
    return all - shot.Count(area, host_.Background());
  }

  HostDialog host_;
  CTransparentStatic label_;
};

TEST_F(TransparentStaticTest, TheOldTextIsGoneAfterTwoQuickChanges) {
  SetWindowTextA(label_.m_hWnd, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  ASSERT_GT(TextPixels({150, 0, 280, 20}), 0) << "the long text reaches past x 150";
  SetWindowTextA(label_.m_hWnd, "MMMMMMMMMMMMMMMMMMMMMMMMMMMM");
  SetWindowTextA(label_.m_hWnd, "ii");

  EXPECT_EQ(0, TextPixels({20, 0, 280, 20}));
  EXPECT_GT(TextPixels({0, 0, 20, 20}), 0) << "the new text is drawn";
}

TEST_F(TransparentStaticTest, DrawsLightTextWithoutABackground) {
  HDC dc = GetDC(label_.m_hWnd);
  LRESULT brush = SendMessageA(host_.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(label_.m_hWnd));
  EXPECT_EQ(reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)), brush);
  EXPECT_EQ(RGB(0xEF, 0xEF, 0xEF), GetTextColor(dc));
  EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
  ReleaseDC(label_.m_hWnd, dc);
}

}  // namespace
