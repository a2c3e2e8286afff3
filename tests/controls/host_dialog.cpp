/*
 * Implements the controls tests' host dialog, screen snapshots and test bitmaps. All three share
 * top-down 32-bit DIB sections, whose pixels are converted to COLORREF through ToPixel and
 * ToColor. The dialog paints its background through the brush it returns for WM_CTLCOLORDLG, after
 * giving onMessage the first chance at each message. A Snapshot copies a window's client pixels at
 * construction, so later painting does not change it.
 */
#include "tests/controls/host_dialog.h"

#include <commctrl.h>

#include "tests/controls/controls_test_ids.h"

namespace {

uint32_t ToPixel(COLORREF color) {
  // Packs a colour as 0x00RRGGBB, the layout of a 32-bit BI_RGB pixel, whereas a COLORREF keeps
  // red in its lowest byte.
  return static_cast<uint32_t>(GetRValue(color)) << 16 | GetGValue(color) << 8 | GetBValue(color);
}

COLORREF ToColor(uint32_t pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

// A top-down 32-bit DIB section and its bits.
HBITMAP CreateTopDownBitmap(int width, int height, uint32_t** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run top-down, so pixel (x, y) is at bits[y * width + x].
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* raw = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
  *bits = static_cast<uint32_t*>(raw);
  return bitmap;
}

}  // namespace

HostDialog::HostDialog() : CDialog(IDD_HOST) {
  // The common control classes are registered before the dialog template that uses them is
  // created.
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&classes);
  brush_ = CreateSolidBrush(background_);
}

HostDialog::~HostDialog() {
  // The window is destroyed before its background brush is deleted.
  DestroyWindow();
  DeleteObject(brush_);
}

void HostDialog::Open(int x, int y, int width, int height) {
  // If the dialog cannot be created, nothing is hidden, moved or painted.
  if (!Create()) return;
  // Only the controls a test places are shown, so that none paints over another.
  for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    ShowWindow(child, SW_HIDE);
  }
  SetWindowPos(m_hWnd, HWND_TOP, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  PaintNow();
}

void HostDialog::SetBackground(COLORREF color) {
  // The old brush is deleted once it has been replaced; WM_CTLCOLORDLG hands out only the current
  // one.
  DeleteObject(brush_);
  background_ = color;
  brush_ = CreateSolidBrush(color);
}

void HostDialog::Place(int id, int x, int y, int width, int height) {
  SetWindowPos(Item(id), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void HostDialog::PaintNow() {
  RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

LRESULT HostDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // A handler that answers true skips both the background brush and the dialog's default handling.
  if (onMessage && onMessage(message, wParam, lParam, result)) return result;
  // Returning the brush makes the dialog's background the solid background_ colour.
  if (message == WM_CTLCOLORDLG) return reinterpret_cast<LRESULT>(brush_);
  return CDialog::WindowProc(message, wParam, lParam);
}

Snapshot::Snapshot(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  // A client rectangle starts at (0, 0), so its right and bottom are the width and the height.
  width_ = client.right;
  height_ = client.bottom;
  uint32_t* bits = nullptr;
  HBITMAP copy = CreateTopDownBitmap(width_, height_, &bits);
  HDC window = GetDC(hwnd);
  HDC memory = CreateCompatibleDC(window);
  HGDIOBJ old = SelectObject(memory, copy);
  BitBlt(memory, 0, 0, width_, height_, window, 0, 0, SRCCOPY);
  // Flushes the GDI batch so the copied pixels are in the DIB bits before they are read.
  GdiFlush();
  // The pixels are copied out, so the DIB section can be deleted at the end of the constructor.
  pixels_.assign(bits, bits + static_cast<size_t>(width_) * height_);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(hwnd, window);
  DeleteObject(copy);
}

COLORREF Snapshot::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  // The top byte of a DIB pixel is dropped before the pixel is converted; outside the client area
  // CLR_INVALID is answered, so it never matches a real colour.
  return ToColor(pixels_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF);
}

int Snapshot::Count(const RECT& area, COLORREF color) const {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    // A point outside the snapshot reads CLR_INVALID and is not counted.
    for (int x = area.left; x < area.right; ++x) count += At(x, y) == color;
  }
  return count;
}

TestBitmap::TestBitmap(int width, int height, COLORREF fill) : width_(width), height_(height) {
  bitmap_ = CreateTopDownBitmap(width, height, &bits_);
  Fill({0, 0, width, height}, fill);
}

TestBitmap::~TestBitmap() { DeleteObject(bitmap_); }

void TestBitmap::Fill(const RECT& area, COLORREF color) {
  // Pending GDI drawing into the section is finished before its bits are written directly.
  GdiFlush();
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) bits_[static_cast<size_t>(y) * width_ + x] = ToPixel(color);
  }
}

COLORREF TestBitmap::At(int x, int y) const {
  GdiFlush();
  // Flushes GDI first, so pixels drawn through a DC into the section are visible here.
  return ToColor(bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF);
}

POINT ToScreen(HWND hwnd, int x, int y) {
  POINT point{x, y};
  ClientToScreen(hwnd, &point);
  return point;
}
