// Repainting what lies under a control that has no background of its own.
#pragma once
#include <windows.h>

// The parent repaints, at once, the area under the control (erasing it first), and the
// controls there paint again on top of it.
void RepaintParentUnder(HWND control);
