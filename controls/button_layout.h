// Where a skinned button puts its picture (state image or icon) and its text: plain
// rectangle arithmetic, kept apart from the drawing.
#pragma once
#include <windows.h>

// Where the picture goes when the button also has text.
enum class ImageAlign { LeftOfText = 0, AboveText = 1, RightOfText = 2 };

struct ButtonLayout {
  RECT picture;
  RECT text;
};

// With text, the picture sits at the margin on its side and the text gets the rest of
// the area; without text the picture is centred. The other axis is always centred.
// shift moves both (a pressed button's offset).
ButtonLayout LayoutButton(const RECT& area, SIZE picture, bool hasText, ImageAlign align, SIZE margin,
                          POINT shift);

// A rectangle of the given size centred in outer.
RECT CenterIn(const RECT& outer, SIZE size);
