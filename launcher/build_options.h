// Choices each build of Brumar.exe makes for itself (build_options.cpp, compiled into
// every executable with its own settings): the release keeps the defaults below, the
// test builds switch the agreement page on or wait less for an installer that hangs.
#pragma once

// The agreement page is shown once the window is ready.
extern const bool kShowAgreementPage;
// How long the launcher waits for the installer to take input before it ends anyway.
extern const unsigned kInstallerIdleWaitMs;
