// Brumar.exe: the launcher's entry point.
#include <windows.h>

#include "launcher/launcher_app.h"

namespace {

CQZTDownloaderApp theApp;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return AfxWinMain(); }
