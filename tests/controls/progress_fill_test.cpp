#include <gtest/gtest.h>

#include <climits>

#include "controls/progress_fill.h"

namespace {

struct FillCase {
  int lower;
  int position;
  int range;
  int innerWidth;
  int filled;
};

class FilledWidthRuleTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FilledWidthRuleTest, Computes) {
  const FillCase& c = GetParam();
  EXPECT_EQ(c.filled, FilledWidth(c.lower, c.position, c.range, c.innerWidth));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilledWidthRuleTest,
    ::testing::Values(FillCase{0, 0, 100, 280, 0},
                      FillCase{0, 50, 100, 280, 140},
                      FillCase{0, 100, 100, 280, 280},          // full: the whole inside
                      FillCase{0, 101, 100, 280, 279},          // past full: one short of it
                      FillCase{0, 33, 100, 280, 92},            // 280/100*33 = 92.4, truncated
                      FillCase{0, 1, 3, 100, 33},               // percent 33.3 truncated to 33 first
                      FillCase{-50, 0, 100, 200, 100},          // a negative lower bound counts up from it
                      FillCase{10, 60, 100, 200, 100},          // so does a positive one
                      FillCase{0, -20, 100, 200, 0},            // below the scale: nothing
                      FillCase{0, 50, 0, 200, 0},               // no scale: nothing
                      FillCase{0, INT_MAX, 100, 200, 199},      // far past the scale: no overflow
                      FillCase{INT_MIN, INT_MAX, 1, 200, 199}));

TEST(PaletteColorCount, TableSizeOrEveryColourOfTheDepth) {
  EXPECT_EQ(16u, PaletteColorCount(16, 8));
  EXPECT_EQ(256u, PaletteColorCount(0, 8));
  EXPECT_EQ(2u, PaletteColorCount(0, 1));
  EXPECT_GT(PaletteColorCount(0, 24), kMaxTablePaletteColors);
  EXPECT_EQ(uint64_t{1} << 32, PaletteColorCount(0, 32));
}

}  // namespace
