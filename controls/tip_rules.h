// The rules of the skinned tooltip that need no window: which relayed messages hide a
// tip, what an expandable tip shows, and where a tip goes on the screen.
#pragma once
#include <windows.h>

#include <string>

// Keyboard messages, button presses other than a plain left press (and a non-client
// middle release) end a shown tip.
bool HidesTip(UINT message);

// A text with a CR is expandable: collapsed it shows what stands before the first CR,
// expanded the whole text. Two blanks make room for the marker, which sits at the top
// left of an expanded tip and at the top right of a collapsed one.
bool IsExpandableTip(const std::string& text);
std::string TipDisplayText(const std::string& text, bool expanded);

// The tip's rectangle for a requested top-left point: moved left off the right edge of
// the screen, right off its left edge, and above the tool (ending at the tool's top)
// when it would pass the bottom.
RECT PlaceTip(POINT at, SIZE tip, SIZE screen, const RECT& tool);
