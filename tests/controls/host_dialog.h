// What the controls tests stand on: a borderless dialog in one solid colour that hosts
// the control under test at a fixed place on the screen, a snapshot of the pixels a
// window shows, and 32-bit test bitmaps.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/dialog.h"

class HostDialog : public CDialog {
 public:
  static constexpr COLORREF kDefaultBackground = RGB(30, 60, 90);

  HostDialog();
  ~HostDialog() override;

  // Creates the dialog and shows it, without activating it, at (x, y) on the screen.
  void Open(int x, int y, int width, int height);
  // Takes effect with the next repaint.
  void SetBackground(COLORREF color);
  COLORREF Background() const { return background_; }
  HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }
  // Moves, sizes and shows a control, in client pixels. Open hides them all.
  void Place(int id, int x, int y, int width, int height);
  // Repaints the dialog and then every control, before returning.
  void PaintNow();

  // Sees every message first; answering true with the result handles it.
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> onMessage;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  COLORREF background_ = kDefaultBackground;
  HBRUSH brush_ = nullptr;
};

// The client pixels of a window as the screen shows them now.
class Snapshot {
 public:
  explicit Snapshot(HWND hwnd);
  COLORREF At(int x, int y) const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // How many pixels of the rectangle have exactly this colour.
  int Count(const RECT& area, COLORREF color) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

// A 32-bit bitmap filled with one colour; parts can be painted over.
class TestBitmap {
 public:
  TestBitmap(int width, int height, COLORREF fill);
  ~TestBitmap();
  TestBitmap(const TestBitmap&) = delete;
  TestBitmap& operator=(const TestBitmap&) = delete;

  void Fill(const RECT& area, COLORREF color);
  COLORREF At(int x, int y) const;
  HBITMAP Handle() const { return bitmap_; }

 private:
  HBITMAP bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  int width_;
  int height_;
};

// Point in screen coordinates of a point in a window's client area.
POINT ToScreen(HWND hwnd, int x, int y);
