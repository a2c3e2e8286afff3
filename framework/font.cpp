/*
 * Wraps one GDI font. Each create replaces and deletes the font held before, and the destructor
 * deletes the last one.
 */
#include "framework/font.h"

CFont::~CFont() { DeleteObject(); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* faceName) {
  return Take(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                            outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) { return Take(::CreateFontIndirectA(font)); }

BOOL CFont::GetLogFont(LOGFONTA* font) const {
  // FALSE when no font is held or when GetObject fills less than a whole LOGFONTA.
  return m_hObject && GetObjectA(m_hObject, sizeof(LOGFONTA), font) == sizeof(LOGFONTA);
}

BOOL CFont::DeleteObject() {
  if (!m_hObject) return FALSE;
  ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return TRUE;
}

BOOL CFont::Take(HFONT font) {
  // The old font is deleted even when the new creation failed, which leaves no font held and
  // answers FALSE.
  DeleteObject();
  m_hObject = font;
  return font != nullptr;
}
