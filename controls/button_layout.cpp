/*
 * Lays out a skinned button's picture and text rectangles from the button's area, the picture's
 * size, the alignment, the margin and the pressed shift, using integer centring.
 */
#include "controls/button_layout.h"

namespace {

// Integer division truncates toward zero. For example, low 0, high 10 and length 3 give 3, and a
// length of 13 gives -1, so a picture larger than the span starts before low.
int CenteredStart(LONG low, LONG high, LONG length) { return low + (high - low - length) / 2; }

}  // namespace

RECT CenterIn(const RECT& outer, SIZE size) {
  int left = CenteredStart(outer.left, outer.right, size.cx);
  int top = CenteredStart(outer.top, outer.bottom, size.cy);
  return {left, top, left + size.cx, top + size.cy};
}

ButtonLayout LayoutButton(const RECT& area, SIZE picture, bool hasText, ImageAlign align, SIZE margin,
                          POINT shift) {
  // Both axes begin centred and the text has the whole area, so each alignment case below
  // overrides only its own axis.
  ButtonLayout layout{CenterIn(area, picture), area};
  RECT& pic = layout.picture;
  if (hasText) {
    switch (align) {
      case ImageAlign::LeftOfText:
        pic.left = area.left + margin.cx;
        pic.right = pic.left + picture.cx;
        layout.text.left = pic.right;
        break;
      case ImageAlign::AboveText:
        pic.top = area.top + margin.cy;
        pic.bottom = pic.top + picture.cy;
        layout.text.top = pic.bottom;
        break;
      case ImageAlign::RightOfText:
        pic.right = area.right - margin.cx;
        pic.left = pic.right - picture.cx;
        layout.text.right = pic.left;
        break;
    }
  }
  // The shift is applied last, after alignment, so it moves both rectangles by the same amount.
  OffsetRect(&layout.picture, shift.x, shift.y);
  OffsetRect(&layout.text, shift.x, shift.y);
  return layout;
}
