// CFont stands for a GDI font object that its owner creates and that goes with it.
#pragma once
#include <windows.h>

#include "framework/object.h"

class CFont : public CObject {
 public:
  CFont() = default;
  ~CFont() override;
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Both replace a font held before.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, const char* faceName);
  BOOL CreateFontIndirect(const LOGFONTA* font);
  BOOL GetLogFont(LOGFONTA* font) const;
  BOOL DeleteObject();

  operator HFONT() const { return m_hObject; }

  HFONT m_hObject = nullptr;

 private:
  BOOL Take(HFONT font);
};
