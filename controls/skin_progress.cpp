/*
 * Paints a progress bar by tiling a caller's bar bitmap across the filled width, over an optional
 * background bitmap. It realizes each bitmap's palette on palette devices. Picture::Set keeps a
 * borrowed bitmap together with a palette and size derived from it. Paint computes the filled
 * width from the owner-set bounds and position. When the bar shrinks without a background, Paint
 * hands the repaint to the parent instead of drawing.
 */
#include "controls/skin_progress.h"

#include <vector>

#include "controls/progress_fill.h"
#include "controls/repaint_under.h"

namespace {

constexpr WORD kPaletteVersion = 0x300;

// Copies the colour table of the DIB selected into dc into a logical palette. A bitmap without a
// table reads 0 entries and gives no palette.
HPALETTE CreateTablePalette(HDC dc, int colors) {
  std::vector<RGBQUAD> table(static_cast<size_t>(colors));
  UINT read = GetDIBColorTable(dc, 0, static_cast<UINT>(colors), table.data());
  if (read == 0) return nullptr;
  // LOGPALETTE already holds one entry, so this buffer has room for one entry more than needed.
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + read * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = kPaletteVersion;
  palette->palNumEntries = static_cast<WORD>(read);
  for (UINT i = 0; i < read; ++i) {
    palette->palPalEntry[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  }
  return CreatePalette(palette);
}

HPALETTE CreateImagePalette(HBITMAP bitmap) {
  DIBSECTION section{};
  int described = GetObjectA(bitmap, sizeof(section), &section);
  if (!described) return nullptr;
  // A device bitmap has no colour table: only its bits per pixel tell.
  uint32_t tableSize = described == sizeof(DIBSECTION) ? section.dsBmih.biClrUsed : 0;
  uint64_t colors = PaletteColorCount(tableSize, section.dsBm.bmBitsPixel);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Small colour counts get an exact palette from the table; larger ones get a halftone palette.
  HPALETTE palette = colors <= kMaxTablePaletteColors ? CreateTablePalette(dc, static_cast<int>(colors))
                                                      : CreateHalftonePalette(dc);
  SelectObject(dc, old);
  DeleteDC(dc);
  return palette;
}

}  // namespace

void CSkinProgress::Picture::Set(HBITMAP image) {
  // Only the palette this struct made is deleted; the bitmap stays the caller's.
  if (palette) DeleteObject(palette);
  bitmap = image;
  palette = nullptr;
  size = {};
  BITMAP info{};
  // A null or unreadable image leaves no palette and a zero size.
  if (!image || !GetObjectA(image, sizeof(info), &info)) return;
  palette = CreateImagePalette(image);
  size = {info.bmWidth, info.bmHeight};
}

CSkinProgress::~CSkinProgress() {
  bar_.Set(nullptr);
  background_.Set(nullptr);
}

BOOL CSkinProgress::SetBarImage(HBITMAP bitmap) {
  bar_.Set(bitmap);
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
  return TRUE;
}

BOOL CSkinProgress::SetBackgroundImage(HBITMAP bitmap) {
  background_.Set(bitmap);
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
  return TRUE;
}

LRESULT CSkinProgress::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Claims the erase is done, so the background is not cleared before painting.
      return 1;
    case WM_PAINT:
      // Without a bar image, the standard progress control paints itself.
      if (!bar_.bitmap) break;
      Paint();
      return 0;
    default:
      break;
  }
  return CProgressCtrl::WindowProc(message, wParam, lParam);
}

void CSkinProgress::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  RECT window;
  GetWindowRect(m_hWnd, &window);
  // Leaves a one-pixel border on each side of the window rectangle.
  SIZE inner{window.right - window.left - 2, window.bottom - window.top - 2};
  int filled = FilledWidth(m_nLower, m_nPos, m_nRange, inner.cx);
  // Without a background image the bar has no pixels of its own to cover what it
  // filled before: the parent paints over them, and then the bar again.
  bool shrank = !background_.bitmap && filled < paintedWidth_;
  paintedWidth_ = filled;
  // A shrinking bar without a background skips drawing here. The parent's repaint then triggers a
  // fresh paint at the new width.
  if (!shrank) DrawFilled(dc, inner, filled);
  EndPaint(m_hWnd, &paint);
  if (shrank) RepaintParentUnder(m_hWnd);
}

void CSkinProgress::DrawFilled(HDC dc, SIZE inner, int filled) const {
  HDC source = CreateCompatibleDC(dc);
  if (background_.bitmap) {
    HGDIOBJ old = SelectObject(source, background_.bitmap);
    BitBlt(dc, 0, 0, background_.size.cx, background_.size.cy, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
  }
  // Zero-sized bar images or an empty fill draw nothing beyond the background.
  if (filled > 0 && inner.cy > 0 && bar_.size.cx > 0 && bar_.size.cy > 0) {
    HDC tiles = CreateCompatibleDC(dc);
    HBITMAP tiled = CreateCompatibleBitmap(dc, inner.cx, inner.cy);
    HGDIOBJ oldTiled = SelectObject(tiles, tiled);
    HGDIOBJ oldSource = SelectObject(source, bar_.bitmap);
    // Tiles across the filled width only, and the last tile is clipped by the bitmap edge. For
    // example, an 8-pixel-wide tile with 20 filled pixels is copied at x = 0, 8 and 16.
    for (int y = 0; y < inner.cy; y += bar_.size.cy) {
      for (int x = 0; x < filled; x += bar_.size.cx) {
        BitBlt(tiles, x, y, bar_.size.cx, bar_.size.cy, source, 0, 0, SRCCOPY);
      }
    }
    SelectObject(source, oldSource);
    if (bar_.palette && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
      SelectPalette(dc, bar_.palette, FALSE);
      RealizePalette(dc);
    }
    int height = background_.bitmap ? inner.cy : inner.cy - 1;
    // Copies the tiled strip inside the one-pixel border at (1,1).
    BitBlt(dc, 1, 1, filled, height, tiles, 0, 0, SRCCOPY);
    SelectObject(tiles, oldTiled);
    DeleteObject(tiled);
    DeleteDC(tiles);
  }
  DeleteDC(source);
}
