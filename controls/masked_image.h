// One state image of a skinned button. The bitmap stays the caller's and is never
// changed: the image builds a monochrome mask of the pixels in the transparent colour
// and a copy of the bitmap in which those pixels are black, so that drawing is the mask
// with SRCAND followed by the copy with SRCPAINT, leaving the background under the
// transparent pixels.
#pragma once
#include <windows.h>

class CMaskedImage {
 public:
  // Result codes of Build.
  static constexpr int kOk = 0;
  static constexpr int kNoSize = 1;  // the bitmap's size cannot be read
  static constexpr int kNoMask = 2;  // the mask or the copy cannot be made

  CMaskedImage() = default;
  ~CMaskedImage();
  CMaskedImage(const CMaskedImage&) = delete;
  CMaskedImage& operator=(const CMaskedImage&) = delete;

  // Replaces what the image held; on failure it is left empty.
  int Build(HBITMAP bitmap, COLORREF transparent);
  void Clear();
  void Draw(HDC dc, int x, int y) const;

  bool IsEmpty() const { return bitmap_ == nullptr; }
  SIZE Size() const { return size_; }
  HBITMAP Bitmap() const { return bitmap_; }

 private:
  HBITMAP bitmap_ = nullptr;
  HBITMAP mask_ = nullptr;
  HBITMAP blackened_ = nullptr;
  SIZE size_{};
};
