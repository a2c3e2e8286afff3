// The arithmetic of the image progress bar: how much of it is filled, and which kind of
// palette an image needs on a palette device.
#pragma once
#include <cstdint>

// Width in pixels of the filled part of a bar whose inside is innerWidth wide. The
// percent is (position - lower) of range, truncated, and the width innerWidth/100 of
// it, truncated; a width past the inside becomes innerWidth - 1, one below 0 becomes 0.
// Without a full scale (range <= 0) nothing is filled.
int FilledWidth(int lower, int position, int range, int innerWidth);

// Colours an image needs in its palette: its colour-table size, or every colour its bits
// per pixel can hold when the table size is 0.
uint64_t PaletteColorCount(uint32_t colorTableSize, int bitsPerPixel);

// Up to this many colours an image's own colour table becomes its palette; more take
// the halftone palette.
constexpr uint64_t kMaxTablePaletteColors = 256;
