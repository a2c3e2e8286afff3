/*
 * Holds the tooltip rules that need no window. HidesTip sorts relayed messages by range and by
 * list. TipDisplayText builds the collapsed or expanded text of a tip with a CR. PlaceTip shifts
 * the tip's rectangle to keep it on the screen.
 */
#include "controls/tip_rules.h"

namespace {

// Two characters wide. Added in front of an expanded text and after a collapsed one, so the marker
// has room to be drawn.
constexpr char kMarkerRoom[] = "  ";
// The last keyboard message the tip reacts to (WM_UNICHAR).
constexpr UINT kLastKeyMessage = 0x109;

}  // namespace

bool HidesTip(UINT message) {
  if (message >= WM_KEYFIRST && message <= kLastKeyMessage) return true;
  switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCMBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

bool IsExpandableTip(const std::string& text) { return text.find('\r') != std::string::npos; }

// Example: "Name\rMore" gives "Name  " when collapsed and "  Name\rMore" when expanded. A text
// without a CR comes back unchanged.
std::string TipDisplayText(const std::string& text, bool expanded) {
  if (!IsExpandableTip(text)) return text;
  if (expanded) return kMarkerRoom + text;
  return text.substr(0, text.find('\r')) + kMarkerRoom;
}

// Example: at (1000,500), a 300x40 tip and a 1280-wide screen give right 1300, so the tip shifts
// 20 left to span 980..1280. The left edge is then clamped to 0, so a tip wider than the screen
// starts at 0.
RECT PlaceTip(POINT at, SIZE tip, SIZE screen, const RECT& tool) {
  RECT placed{at.x, at.y, at.x + tip.cx, at.y + tip.cy};
  if (placed.right > screen.cx) OffsetRect(&placed, screen.cx - placed.right, 0);
  if (placed.left < 0) OffsetRect(&placed, -placed.left, 0);
  if (placed.bottom > screen.cy) OffsetRect(&placed, 0, tool.top - placed.bottom);
  return placed;
}
