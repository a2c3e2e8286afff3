// Starting the downloaded installer.
#pragma once
#include <string>

// How long the launcher waits for the installer to take input before it ends anyway.
constexpr unsigned kInstallerIdleWaitMs = 30000;

// "runas" from Windows Vista on, "open" before.
const char* InstallerVerb();
// Tells the user (no owner, caption title) when path is empty or missing; otherwise
// starts it and waits, at most kInstallerIdleWaitMs, until it takes input. True when
// the installer was started.
bool LaunchInstaller(const std::string& path, const char* title);
