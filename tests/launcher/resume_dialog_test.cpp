// The resume question, run modally on the test thread and answered from a timer the
// way a user would: Yes, No, Escape and the window's close.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/wnd.h"
#include "launcher/resource.h"
#include "launcher/resume_dialog.h"

namespace {

// What the timer does to the dialog once it is up; its text is kept for the test.
UINT g_command = 0;
UINT g_message = 0;
std::string g_text;

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
  if (GetDlgItem(hwnd, IDC_RESUME_TEXT)) *reinterpret_cast<HWND*>(found) = hwnd;
  return TRUE;
}

void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  KillTimer(nullptr, id);
  g_text = WindowText(GetDlgItem(dialog, IDC_RESUME_TEXT)).Str();
  if (g_message) {
    PostMessageA(dialog, g_message, g_message == WM_KEYDOWN ? VK_ESCAPE : 0, 0);
  } else {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(g_command, BN_CLICKED), 0);
  }
}

int Ask(UINT command, UINT message) {
  g_command = command;
  g_message = message;
  g_text.clear();
  UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerTimer);
  CResumeDlg dialog("Quenthera");
  INT_PTR ended = dialog.DoModal();
  KillTimer(nullptr, timer);
  EXPECT_NE(-1, ended);
  return dialog.Answer();
}

TEST(ResumeDialogTest, YesNoEscapeAndClose) {
  EXPECT_EQ(1, Ask(IDC_RESUME_YES, 0));
  EXPECT_EQ("Quenthera 클라이언트를 다운 받습니다.", g_text);
  EXPECT_EQ(0, Ask(IDC_RESUME_NO, 0));
  EXPECT_EQ(1, Ask(IDCANCEL, 0)) << "Escape resumes";
  EXPECT_EQ(1, Ask(0, WM_CLOSE)) << "closing resumes";
}

}  // namespace
