// The pictures the gallery shows, all drawn by the program: a background, the four
// state images of a button (magenta corners are transparent), a progress bar tile and
// trough, and a tall notice picture on white (transparent in a scroll image).
#pragma once
#include <windows.h>

class CGalleryPictures {
 public:
  static constexpr SIZE kBackground{600, 340};
  static constexpr SIZE kButton{120, 36};
  static constexpr SIZE kBarTile{8, 10};
  static constexpr SIZE kBarBackground{222, 12};
  static constexpr SIZE kNotice{220, 300};

  CGalleryPictures();
  ~CGalleryPictures();
  CGalleryPictures(const CGalleryPictures&) = delete;
  CGalleryPictures& operator=(const CGalleryPictures&) = delete;

  HBITMAP Background() const { return background_; }
  // 0 normal, 1 mouse over, 2 pressed, 3 disabled.
  HBITMAP ButtonState(int state) const { return buttons_[state]; }
  HBITMAP BarTile() const { return barTile_; }
  HBITMAP BarBackground() const { return barBackground_; }
  HBITMAP Notice() const { return notice_; }

 private:
  HBITMAP background_;
  HBITMAP buttons_[4];
  HBITMAP barTile_;
  HBITMAP barBackground_;
  HBITMAP notice_;
};
