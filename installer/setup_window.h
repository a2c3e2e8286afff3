// The installer stand-in's Korean window: what the check found and the Install and
// Cancel buttons.
#pragma once
#include <windows.h>

#include <string>

#include "installer/install_check.h"

// Shows the window and runs its message loop until it is closed; answers the exit code
// (0 after Install, 1 after Cancel or when the window cannot be made).
int RunSetupWindow(HINSTANCE instance, int show, const std::string& folder, const SetupCheck& check);
