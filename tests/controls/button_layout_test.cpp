/*
 * Checks where LayoutButton places the picture and the text in a 100 by 40 area, for a 20 by 10
 * picture with a 3-pixel margin, across alignments and a pressed shift, and checks that CenterIn
 * centres a size even when it is larger than the area.
 */
#include <gtest/gtest.h>

#include <string>

#include "controls/button_layout.h"

namespace {

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

std::string Describe(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}

constexpr RECT kArea{0, 0, 100, 40};
constexpr SIZE kPicture{20, 10};
constexpr SIZE kMargin{3, 3};

struct LayoutCase {
  const char* name;
  bool hasText;
  ImageAlign align;
  POINT shift;
  RECT picture;
  RECT text;
};

class ButtonLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ButtonLayoutTest, PlacesPictureAndText) {
  const LayoutCase& c = GetParam();
  ButtonLayout layout = LayoutButton(kArea, kPicture, c.hasText, c.align, kMargin, c.shift);
  EXPECT_TRUE(Same(c.picture, layout.picture)) << Describe(layout.picture);
  EXPECT_TRUE(Same(c.text, layout.text)) << Describe(layout.text);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, ButtonLayoutTest,
    ::testing::Values(
        LayoutCase{"NoTextCentres", false, ImageAlign::LeftOfText, {0, 0}, {40, 15, 60, 25}, {0, 0, 100, 40}},
        LayoutCase{"LeftOfText", true, ImageAlign::LeftOfText, {0, 0}, {3, 15, 23, 25}, {23, 0, 100, 40}},
        LayoutCase{"AboveText", true, ImageAlign::AboveText, {0, 0}, {40, 3, 60, 13}, {0, 13, 100, 40}},
        LayoutCase{"RightOfText", true, ImageAlign::RightOfText, {0, 0}, {77, 15, 97, 25}, {0, 0, 77, 40}},
        LayoutCase{"PressedMovesBoth", true, ImageAlign::LeftOfText, {1, 1}, {4, 16, 24, 26}, {24, 1, 101, 41}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(CenterIn, CentresEvenWhenLarger) {
  EXPECT_TRUE(Same({5, 5, 15, 15}, CenterIn({0, 0, 20, 20}, {10, 10})));
  // The larger size overhangs both sides by (20 - 30) / 2 = -5.
  EXPECT_TRUE(Same({-5, 0, 25, 20}, CenterIn({0, 0, 20, 20}, {30, 20})));
}

}  // namespace
