#include "controls/scroll_image.h"

#include <algorithm>

LRESULT CScrollImage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a bitmap the static control shows whatever it was given itself.
  if (message != WM_PAINT || !m_hBitmap) return CStatic::WindowProc(message, wParam, lParam);
  Paint();
  return 0;
}

void CScrollImage::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  RECT client;
  GetClientRect(m_hWnd, &client);
  // The slice never reaches past the bitmap: TransparentBlt draws nothing at all for a
  // source rectangle that does.
  int height = std::min<int>(client.bottom, m_nBitmapHeight);
  int top = std::clamp(m_nScrollOffset, 0, std::max(0, m_nBitmapHeight - height));
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, m_hBitmap);
  TransparentBlt(dc, 0, 0, client.right, client.bottom, source, 0, top, m_nBitmapWidth, height, kTransparentColor);
  SelectObject(source, old);
  DeleteDC(source);
  EndPaint(m_hWnd, &paint);
}
