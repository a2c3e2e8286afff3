/*
 * Tests the tooltip's window-free rules: which relayed messages end a tip, how an expandable text
 * shows collapsed or expanded, and where a tip of a given size lands on a screen next to its tool.
 */
#include <gtest/gtest.h>

#include "controls/tip_rules.h"

namespace {

TEST(HidesTip, KeysAndButtonsButNotMovesOrPlainLeftPresses) {
  const UINT hiding[] = {WM_KEYDOWN,       WM_KEYUP,       WM_CHAR,         WM_SYSKEYDOWN,   0x109,
                         WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK, WM_NCRBUTTONDOWN, WM_NCMBUTTONUP, WM_RBUTTONDOWN,
                         WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_LBUTTONDBLCLK};
  for (UINT message : hiding) {
    EXPECT_TRUE(HidesTip(message)) << message;
  }
  const UINT keeping[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP,
                          WM_NCMOUSEMOVE, WM_TIMER,       WM_PAINT,     0x10A};
  for (UINT message : keeping) {
    EXPECT_FALSE(HidesTip(message)) << message;
  }
}

TEST(TipDisplayText, AnExpandableTipShowsItsHeadOrEverythingWithRoomForTheMarker) {
  EXPECT_FALSE(IsExpandableTip("plain\ntext"));
  EXPECT_EQ("plain\ntext", TipDisplayText("plain\ntext", true));
  EXPECT_TRUE(IsExpandableTip("head\rbody"));
  // A carriage return makes a text expandable and a line feed does not. Collapsed keeps the head
  // plus two trailing spaces, expanded keeps everything after two leading spaces, and an empty
  // head leaves only the spaces.
  EXPECT_EQ("head  ", TipDisplayText("head\rbody", false));
  EXPECT_EQ("  head\rbody", TipDisplayText("head\rbody", true));
  EXPECT_EQ("  ", TipDisplayText("\rbody", false));
}

struct PlaceCase {
  const char* name;
  POINT at;
  RECT expected;
};

class PlaceTipTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTipTest, KeepsTheTipOnTheScreen) {
  const PlaceCase& c = GetParam();
  // A 100 x 30 tip on an 800 x 600 screen; the tool spans y 500 to 560.
  RECT placed = PlaceTip(c.at, {100, 30}, {800, 600}, {300, 500, 400, 560});
  EXPECT_TRUE(EqualRect(&c.expected, &placed))
      << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
}

// Bottom: 580 + 30 passes 600, so the tip goes above the tool, with bottom 500 and top 470; at 570
// it just fits. RightEdge: 750 + 100 passes 800, so the tip shifts left to 700. A negative x
// becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Edges, PlaceTipTest,
    ::testing::Values(PlaceCase{"Inside", {50, 60}, {50, 60, 150, 90}},
                      PlaceCase{"RightEdge", {750, 60}, {700, 60, 800, 90}},
                      PlaceCase{"LeftEdge", {-20, 60}, {0, 60, 100, 90}},
                      PlaceCase{"Bottom", {320, 580}, {320, 470, 420, 500}},
                      PlaceCase{"ExactlyAtTheBottom", {320, 570}, {320, 570, 420, 600}},
                      PlaceCase{"BottomRightCorner", {780, 590}, {700, 470, 800, 500}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

}  // namespace
