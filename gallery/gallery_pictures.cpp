/*
 * Draws every gallery picture in memory when a CGalleryPictures is built, and frees them when it
 * is destroyed. Each draw function opens a Canvas of the size the header names, paints gradients,
 * fills, lines or text into it, and hands the bitmap out with Take. The four button bitmaps all
 * come from DrawButton, which gets one ButtonLook per state in the order that ButtonState indexes.
 * Pure magenta marks the button corners that are meant to be transparent.
 */
#include "gallery/gallery_pictures.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// How one button state looks.
struct ButtonLook {
  COLORREF top;
  COLORREF bottom;
  COLORREF frame;
  COLORREF text;
  int textShift;
};

// Indexed 0 to 3 in the same order as CGalleryPictures::ButtonState. Only the pressed look moves
// its label, by textShift 1.
constexpr ButtonLook kButtonLooks[4] = {
    {RGB(82, 130, 196), RGB(36, 72, 136), RGB(20, 40, 80), RGB(255, 255, 255), 0},      // normal
    {RGB(120, 176, 240), RGB(54, 110, 190), RGB(250, 210, 90), RGB(255, 255, 255), 0},  // mouse over
    {RGB(28, 58, 112), RGB(60, 100, 170), RGB(12, 24, 50), RGB(220, 228, 240), 1},     // pressed
    {RGB(170, 172, 176), RGB(132, 134, 140), RGB(110, 112, 118), RGB(200, 200, 204), 0},  // disabled
};

// A 32-bit bitmap selected into a memory DC for drawing; the DC goes with the object.
class Canvas {
 public:
  explicit Canvas(SIZE size) : size_(size), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes the DIB top-down, so row 0 is the top of the picture and the
    // rectangles the draw calls use match the pixel rows.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    // Puts the DC's original bitmap back before the DC is deleted. After Take, old_ is null and
    // the bitmap already belongs to the caller.
    if (old_) SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Dc() const { return dc_; }
  RECT Whole() const { return {0, 0, size_.cx, size_.cy}; }
  // The finished picture; the caller owns it.
  HBITMAP Take() {
    // Deselects the bitmap so the caller can select it into another DC. Clearing old_ stops the
    // destructor from selecting again.
    SelectObject(dc_, old_);
    old_ = nullptr;
    return bitmap_;
  }

  void Fill(const RECT& area, COLORREF color) const {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc_, &area, brush);
    DeleteObject(brush);
  }
  void VerticalGradient(const RECT& area, COLORREF top, COLORREF bottom) const {
    // TRIVERTEX takes 16-bit channels, so Channel moves each byte into the high half: 196 becomes
    // 0xC400 and 255 becomes 0xFF00.
    TRIVERTEX corners[2] = {{area.left, area.top, Channel(GetRValue(top)), Channel(GetGValue(top)),
                             Channel(GetBValue(top)), 0},
                            {area.right, area.bottom, Channel(GetRValue(bottom)), Channel(GetGValue(bottom)),
                             Channel(GetBValue(bottom)), 0}};
    GRADIENT_RECT span{0, 1};
    GradientFill(dc_, corners, 2, &span, 1, GRADIENT_FILL_RECT_V);
  }
  void Text(const char* text, RECT area, COLORREF color, int height, int weight, UINT format) const {
    // Non-antialiased quality leaves each pixel either the text colour or untouched. No blends
    // with the magenta or white background appear.
    HFONT font = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, "Tahoma");
    HGDIOBJ oldFont = SelectObject(dc_, font);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, color);
    DrawTextA(dc_, text, -1, &area, format);
    SelectObject(dc_, oldFont);
    DeleteObject(font);
  }

 private:
  static COLOR16 Channel(BYTE value) { return static_cast<COLOR16>(value << 8); }

  SIZE size_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

HBITMAP DrawBackground() {
  Canvas canvas(CGalleryPictures::kBackground);
  canvas.VerticalGradient(canvas.Whole(), RGB(24, 40, 64), RGB(10, 86, 96));
  // Thin diagonal stripes: whatever lets the background through shows them.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(44, 78, 104));
  HGDIOBJ oldPen = SelectObject(canvas.Dc(), pen);
  // The loop starts one picture height to the left, because each line climbs the full height over
  // as many pixels. With 600 by 340, x runs -340, -326, … in steps of 14 while it is below 600, so
  // the left edge is striped too.
  for (int x = -CGalleryPictures::kBackground.cy; x < CGalleryPictures::kBackground.cx; x += 14) {
    MoveToEx(canvas.Dc(), x, CGalleryPictures::kBackground.cy, nullptr);
    LineTo(canvas.Dc(), x + CGalleryPictures::kBackground.cy, 0);
  }
  SelectObject(canvas.Dc(), oldPen);
  DeleteObject(pen);
  return canvas.Take();
}

HBITMAP DrawButton(const ButtonLook& look) {
  Canvas canvas(CGalleryPictures::kButton);
  RECT whole = canvas.Whole();
  canvas.Fill(whole, kMagenta);
  // Corners outside the rounded face stay magenta, and so transparent.
  HRGN face = CreateRoundRectRgn(0, 0, whole.right + 1, whole.bottom + 1, 14, 14);
  // Clipping keeps the gradient off the magenta corners. The clip is removed so the frame and
  // label are not limited by it.
  SelectClipRgn(canvas.Dc(), face);
  canvas.VerticalGradient(whole, look.top, look.bottom);
  SelectClipRgn(canvas.Dc(), nullptr);
  HBRUSH frame = CreateSolidBrush(look.frame);
  FrameRgn(canvas.Dc(), face, frame, 2, 2);
  DeleteObject(frame);
  DeleteObject(face);
  RECT label = whole;
  OffsetRect(&label, look.textShift, look.textShift);
  canvas.Text("Start", label, look.text, 17, FW_BOLD, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  return canvas.Take();
}

HBITMAP DrawBarTile() {
  Canvas canvas(CGalleryPictures::kBarTile);
  canvas.VerticalGradient(canvas.Whole(), RGB(150, 236, 120), RGB(30, 140, 60));
  // On the 8 by 10 tile, row 1 gets a light highlight line and the last column a dark edge.
  canvas.Fill({0, 1, CGalleryPictures::kBarTile.cx, 2}, RGB(200, 255, 190));
  canvas.Fill({CGalleryPictures::kBarTile.cx - 1, 0, CGalleryPictures::kBarTile.cx, CGalleryPictures::kBarTile.cy},
              RGB(40, 120, 60));
  return canvas.Take();
}

HBITMAP DrawBarBackground() {
  Canvas canvas(CGalleryPictures::kBarBackground);
  RECT whole = canvas.Whole();
  canvas.Fill(whole, RGB(96, 136, 156));
  // Shrinking by one pixel per side leaves the outer colour as a one-pixel border around the dark
  // trough.
  InflateRect(&whole, -1, -1);
  canvas.Fill(whole, RGB(8, 26, 38));
  return canvas.Take();
}

HBITMAP DrawNotice() {
  static const char* const kParagraphs[] = {
      "1. The launcher fetches every file of the client into the folder you choose.",
      "2. A download that stops can be started again; finished files are kept.",
      "3. The high-speed download shares this PC's resources only while it runs.",
      "4. Once every file is there, Run starts the installer.",
      "5. Closing the window stops a running download.",
  };
  Canvas canvas(CGalleryPictures::kNotice);
  RECT whole = canvas.Whole();
  canvas.Fill(whole, kWhite);
  canvas.Fill({0, 0, whole.right, 26}, RGB(250, 196, 60));
  canvas.Text("Notice", {8, 0, whole.right, 26}, RGB(60, 30, 0), 16, FW_BOLD, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  // The first paragraph starts below the 26-pixel header band. Each paragraph has a 48-pixel box
  // and the next starts 50 lower, so the fifth runs from 236 to 284 inside the 300-pixel height.
  int top = 36;
  for (const char* paragraph : kParagraphs) {
    canvas.Fill({8, top + 4, 14, top + 10}, RGB(200, 40, 40));
    // Light text: the white around it is transparent, so it stands on the dark skin.
    canvas.Text(paragraph, {20, top, whole.right - 8, top + 48}, RGB(255, 238, 200), 13, FW_NORMAL,
                DT_LEFT | DT_WORDBREAK);
    top += 50;
  }
  return canvas.Take();
}

}  // namespace

CGalleryPictures::CGalleryPictures()
    : background_(DrawBackground()),
      barTile_(DrawBarTile()),
      barBackground_(DrawBarBackground()),
      notice_(DrawNotice()) {
  for (int state = 0; state < 4; ++state) buttons_[state] = DrawButton(kButtonLooks[state]);
}

CGalleryPictures::~CGalleryPictures() {
  DeleteObject(background_);
  for (HBITMAP button : buttons_) DeleteObject(button);
  DeleteObject(barTile_);
  DeleteObject(barBackground_);
  DeleteObject(notice_);
}
