#include "controls/masked_image.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory DC with one bitmap selected; both selections are undone on the way out.
class SelectedBitmap {
 public:
  explicit SelectedBitmap(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, bitmap);
  }
  ~SelectedBitmap() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  HDC Dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

HBITMAP CreateScreenBitmap(SIZE size) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

}  // namespace

CMaskedImage::~CMaskedImage() { Clear(); }

int CMaskedImage::Build(HBITMAP bitmap, COLORREF transparent) {
  Clear();
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof(info), &info)) return kNoSize;
  SIZE size{info.bmWidth, info.bmHeight};
  HBITMAP mask = CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
  HBITMAP blackened = CreateScreenBitmap(size);
  if (!mask || !blackened) {
    if (mask) DeleteObject(mask);
    if (blackened) DeleteObject(blackened);
    return kNoMask;
  }
  {
    SelectedBitmap source(bitmap), maskDc(mask), copy(blackened);
    // Colour to monochrome: pixels of the background colour become 1, all others 0.
    SetBkColor(source.Dc(), transparent);
    BitBlt(maskDc.Dc(), 0, 0, size.cx, size.cy, source.Dc(), 0, 0, SRCCOPY);
    BitBlt(copy.Dc(), 0, 0, size.cx, size.cy, source.Dc(), 0, 0, SRCCOPY);
    // Monochrome to colour: 1 becomes the background colour (black), 0 the text colour
    // (white); ANDed into the copy that blackens exactly the transparent pixels.
    SetBkColor(copy.Dc(), kBlack);
    SetTextColor(copy.Dc(), kWhite);
    BitBlt(copy.Dc(), 0, 0, size.cx, size.cy, maskDc.Dc(), 0, 0, SRCAND);
  }
  bitmap_ = bitmap;
  mask_ = mask;
  blackened_ = blackened;
  size_ = size;
  return kOk;
}

void CMaskedImage::Clear() {
  if (mask_) DeleteObject(mask_);
  if (blackened_) DeleteObject(blackened_);
  bitmap_ = mask_ = blackened_ = nullptr;
  size_ = {};
}

void CMaskedImage::Draw(HDC dc, int x, int y) const {
  if (IsEmpty()) return;
  COLORREF oldText = SetTextColor(dc, kBlack);
  COLORREF oldBack = SetBkColor(dc, kWhite);
  {
    SelectedBitmap mask(mask_), image(blackened_);
    BitBlt(dc, x, y, size_.cx, size_.cy, mask.Dc(), 0, 0, SRCAND);
    BitBlt(dc, x, y, size_.cx, size_.cy, image.Dc(), 0, 0, SRCPAINT);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}
