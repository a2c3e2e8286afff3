// Starting the downloaded installer.
#pragma once
#include <string>

// "runas" from Windows Vista on, "open" before.
const char* InstallerVerb();
// Tells the user (no owner, caption title) when path is empty or missing; otherwise
// starts it and waits, at most kInstallerIdleWaitMs (build_options.h), until it takes
// input; the process handle is closed either way. True when the installer was started.
bool LaunchInstaller(const std::string& path, const char* title);
