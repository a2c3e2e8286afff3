#include "controls/progress_fill.h"

#include <cmath>

int FilledWidth(int lower, int position, int range, int innerWidth) {
  if (range <= 0) return 0;
  // In doubles, so that no position, however far off the scale, can overflow.
  double percent = std::trunc((static_cast<double>(position) - lower) * (100.0 / range));
  double width = std::trunc(innerWidth / 100.0 * percent);
  if (width > innerWidth) return innerWidth - 1;
  if (width < 0) return 0;
  return static_cast<int>(width);
}

uint64_t PaletteColorCount(uint32_t colorTableSize, int bitsPerPixel) {
  if (colorTableSize) return colorTableSize;
  return bitsPerPixel >= 64 ? UINT64_MAX : uint64_t{1} << bitsPerPixel;
}
