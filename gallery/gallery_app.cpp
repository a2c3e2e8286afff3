// The gallery program: shows the skinned controls in every state on one dialog. An
// argument names a file that the program creates once everything is on the screen.
#include <windows.h>

#include <commctrl.h>

#include "framework/command_line_info.h"
#include "framework/win_app.h"
#include "gallery/gallery_dialog.h"

namespace {

class CGalleryApp : public CWinApp {
 public:
  CGalleryApp() : CWinApp("Skinned controls") {}

  BOOL InitInstance() override {
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    CGalleryDlg dialog;
    dialog.SetReadyFile(commandLine.m_strFileName);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
};

CGalleryApp theApp;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return AfxWinMain(); }
