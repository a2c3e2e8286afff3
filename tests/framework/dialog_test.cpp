/*
 * Tests the framework's dialog class against the IDD_DATA template: modal runs, modeless create
 * and destroy, reflection of notifications to child controls, data exchange and button check
 * state. DataDialog records what passes through PreTranslateMessage, OnCommand and WindowProc. Its
 * onInit and onPreTranslate hooks let each test script a run from inside OnInitDialog, mostly by
 * posting messages that the modal loop then handles in order. ModalWatchdog arms a thread timer
 * before DoModal, so a run that the test does not end closes with -2 after 5 s instead of hanging.
 * The small CWnd and CButton subclasses watch single controls for reflected commands, colour
 * queries and WM_SETTEXT.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/standard_controls.h"
#include "tests/framework/framework_test_ids.h"

namespace {

// Delay before the watchdog forces a run to end.
constexpr UINT kWatchdogMs = 5000;
// No test expects -2; every test expects 77, 42, IDOK, IDCANCEL or -1, so a run ended by the
// watchdog always shows as a failure.
constexpr int kWatchdogResult = -2;

// The buffer starts empty, so a read that copies nothing gives "". Longer texts are cut to 255
// characters.
std::string ControlText(HWND dialog, int id) {
  char text[256] = "";
  GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

// The template's owner-drawn button, noting what its parent reflects to it.
class RecordingButton : public CButton {
 public:
  // Raised by DrawItem; the reflection test expects it above zero after a forced redraw.
  int drawn = 0;
  // Set by DataDialog::OnInitDialog to the dialog's own log, so the button's entry and the
  // parent's land in one ordered list. While it is null nothing is logged.
  std::vector<std::string>* log = nullptr;

 protected:
  void DrawItem(DRAWITEMSTRUCT*) override { ++drawn; }
  // Logs before passing the command on, so "control" lands ahead of the parent's "parent" only if
  // reflection reaches the control first.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_COMMAND && log) log->push_back("control");
    return CButton::OnChildNotify(message, wParam, lParam, result);
  }
};

// Answers the colour messages about its control with a brush of its own.
class ColouringControl : public CWnd {
 public:
  // A stock brush, so it needs no deletion; the colour test compares the returned handle with this
  // one.
  HBRUSH brush = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));

 protected:
  // Returning TRUE with result set makes this brush the answer to the parent's colour query. Any
  // other message returns FALSE and is left to the parent.
  BOOL OnChildNotify(UINT message, WPARAM, LPARAM, LRESULT* result) override {
    if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN) return FALSE;
    *result = reinterpret_cast<LRESULT>(brush);
    return TRUE;
  }
};

// Counts the texts set on its control.
class TextCounter : public CWnd {
 public:
  int set = 0;

 protected:
  // Counts before passing the message on, so the control still takes the text; the count tells
  // whether DDX_Text wrote to the control at all.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SETTEXT) ++set;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class DataDialog : public CDialog {
 public:
  // Posted by a test to destroy the dialog from inside its own modal loop; WindowProc handles it
  // before the base class sees it.
  static constexpr UINT kDestroyYourself = WM_APP + 5;

  explicit DataDialog(CWnd* parent = nullptr) : CDialog(IDD_DATA, parent) {}

  // Starts as "start" so tests can tell whether exchange copied the edit's text into the member
  // (OK) or left it alone (Cancel).
  CString name = "start";
  int flag = BST_UNCHECKED;
  RecordingButton ownerDrawn;
  std::vector<std::string> log;
  // Copy of every message offered to PreTranslateMessage, in arrival order; it stays empty if the
  // modal loop never fetched a message.
  std::vector<MSG> preTranslated;
  // Counted in WindowProc before the base class runs.
  int drawItemsReachingParent = 0;
  // Runs at the end of OnInitDialog, after the base class has filled the controls and bound
  // ownerDrawn. Tests use it to read the initial control state and to post the input that drives
  // the run.
  std::function<void(DataDialog&)> onInit;
  // Answers TRUE to take the message away from translation and dispatch.
  std::function<BOOL(MSG*)> onPreTranslate;

  // Records first, then lets onPreTranslate claim the message. Only unclaimed messages reach the
  // base class, so a claimed key is never turned into a command.
  BOOL PreTranslateMessage(MSG* msg) override {
    preTranslated.push_back(*msg);
    if (onPreTranslate && onPreTranslate(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }

 protected:
  // DDX_Control binds ownerDrawn to the template's button so that its overrides receive reflected
  // messages. DDX_Text and DDX_Check move name and flag to the controls or back, the direction set
  // by UpdateData's argument.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDC_OWNER_DRAWN, ownerDrawn);
    DDX_Text(dx, IDC_NAME, name);
    DDX_Check(dx, IDC_FLAG, flag);
  }
  // The base class runs first, so the controls already show the members and ownerDrawn has a
  // window when log is attached and the hook runs.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ownerDrawn.log = &log;
    if (onInit) onInit(*this);
    return TRUE;
  }
  // Logs "parent" for the owner-drawn button's command; the base class still handles IDOK,
  // IDCANCEL and the rest.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == IDC_OWNER_DRAWN) log.push_back("parent");
    return CDialog::OnCommand(wParam, lParam);
  }
  // kDestroyYourself destroys the dialog from within its own run and skips the base class; the
  // destroy test expects DoModal to return -1.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kDestroyYourself) {
      DestroyWindow();
      return 0;
    }
    if (message == WM_DRAWITEM) ++drawItemsReachingParent;
    return CDialog::WindowProc(message, wParam, lParam);
  }
};

// Ends a modal run that the test did not end itself, so that no test can hang.
class ModalWatchdog {
 public:
  // The dialog is kept in a static because a thread timer's callback gets no user data. The timer
  // has no window, so its ticks are dispatched from the modal loop on this thread.
  explicit ModalWatchdog(CDialog& dialog) {
    dialog_ = &dialog;
    timer_ = SetTimer(nullptr, 0, kWatchdogMs, &ModalWatchdog::Fire);
  }
  // Clearing the pointer makes a tick that is already queued find no dialog and do nothing once
  // the test's dialog is gone.
  ~ModalWatchdog() {
    KillTimer(nullptr, timer_);
    dialog_ = nullptr;
  }

 private:
  // EndDialog makes DoModal return -2 while a dialog is still registered.
  static void CALLBACK Fire(HWND, UINT, UINT_PTR, DWORD) {
    if (dialog_) dialog_->EndDialog(kWatchdogResult);
  }
  static CDialog* dialog_;
  UINT_PTR timer_;
};

CDialog* ModalWatchdog::dialog_ = nullptr;

// Keeps only WM_KEYDOWN and WM_CHAR as (message, wParam) pairs, so timers, paints and other loop
// traffic do not disturb the comparison.
std::vector<std::pair<UINT, WPARAM>> KeyMessages(const std::vector<MSG>& messages) {
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (const MSG& msg : messages) {
    if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR) keys.emplace_back(msg.message, msg.wParam);
  }
  return keys;
}

// A and B are posted as keydowns, and B is claimed, so only A is translated, into 'a'. Seeing that
// WM_CHAR posts Escape. The claimed Escape then copies the edit into name and ends the run with
// 77.
TEST(ModalDialog, PreTranslateSeesKeysBeforeTheyAreTranslated) {
  DataDialog dialog;
  // Emptied so that the edit starts blank and ends holding only what the keys typed.
  dialog.name = "";
  dialog.onInit = [](DataDialog& d) {
    HWND edit = GetDlgItem(d.m_hWnd, IDC_NAME);
    PostMessageA(edit, WM_KEYDOWN, 'A', 1);
    PostMessageA(edit, WM_KEYDOWN, 'B', 1);
  };
  dialog.onPreTranslate = [&dialog](MSG* msg) -> BOOL {
    // Escape is posted only once the character is seen, which queues it behind the WM_CHAR; the
    // edit therefore already holds "a" when UpdateData reads it.
    if (msg->message == WM_CHAR) PostMessageA(msg->hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    if (msg->message != WM_KEYDOWN) return FALSE;
    if (msg->wParam == 'B') return TRUE;  // taken away before it could become a character
    if (msg->wParam != VK_ESCAPE) return FALSE;
    // Escape is ours, before the dialog manager turns it into IDCANCEL.
    dialog.UpdateData(TRUE);
    dialog.EndDialog(77);
    return TRUE;
  };
  ModalWatchdog watchdog(dialog);

  EXPECT_EQ(77, dialog.DoModal());
  std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_KEYDOWN, 'A'}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'a'}, {WM_KEYDOWN, VK_ESCAPE}};
  // Order expected: both keydowns, then the character made from A alone, then the Escape posted
  // while that character was seen.
  EXPECT_EQ(expected, KeyMessages(dialog.preTranslated));
  EXPECT_STREQ("a", dialog.name);
  // Ending the run inside the loop leaves the object detached from a window.
  EXPECT_EQ(nullptr, dialog.m_hWnd);
}

// onInit reads what the base OnInitDialog put into the controls, changes both controls, then posts
// IDOK. OK's handling copies the changed controls back into the members.
TEST(ModalDialog, UpdateDataFillsTheControlsAndTakesTheirValuesOnOk) {
  DataDialog dialog;
  dialog.flag = BST_CHECKED;
  std::string shownName;
  LRESULT shownFlag = -1;
  dialog.onInit = [&](DataDialog& d) {
    shownName = ControlText(d.m_hWnd, IDC_NAME);
    shownFlag = SendDlgItemMessageA(d.m_hWnd, IDC_FLAG, BM_GETCHECK, 0, 0);
    SetDlgItemTextA(d.m_hWnd, IDC_NAME, "typed");
    SendDlgItemMessageA(d.m_hWnd, IDC_FLAG, BM_SETCHECK, BST_UNCHECKED, 0);
    // Posted rather than sent, so OK is handled by the modal loop after OnInitDialog returns.
    PostMessageA(d.m_hWnd, WM_COMMAND, IDOK, 0);
  };
  ModalWatchdog watchdog(dialog);

  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("start", shownName);
  EXPECT_EQ(BST_CHECKED, shownFlag);
  EXPECT_STREQ("typed", dialog.name);
  EXPECT_EQ(BST_UNCHECKED, dialog.flag);
}

TEST(ModalDialog, CancelKeepsTheMembers) {
  DataDialog dialog;
  dialog.onInit = [](DataDialog& d) {
    SetDlgItemTextA(d.m_hWnd, IDC_NAME, "typed");
    PostMessageA(d.m_hWnd, WM_CLOSE, 0, 0);  // the system's close ends up as IDCANCEL
  };
  ModalWatchdog watchdog(dialog);

  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  // Cancel takes nothing from the controls, so the typed text never reaches name.
  EXPECT_STREQ("start", dialog.name);
}

// EndDialog called from OnInitDialog makes DoModal return 42 without its loop fetching a single
// message.
TEST(ModalDialog, EndDialogDuringInitialisationEndsItAtOnce) {
  DataDialog dialog;
  dialog.onInit = [](DataDialog& d) { d.EndDialog(42); };
  ModalWatchdog watchdog(dialog);

  EXPECT_EQ(42, dialog.DoModal());
  EXPECT_TRUE(dialog.preTranslated.empty()) << "the loop should not have run";
}

// WM_QUIT stops the modal loop with -1 and is posted again with its code 5. The test removes it
// from the thread's queue so that it cannot end a later test's loop.
TEST(ModalDialog, QuitEndsTheLoopAndIsPassedOn) {
  DataDialog dialog;
  dialog.onInit = [](DataDialog&) { PostQuitMessage(5); };
  ModalWatchdog watchdog(dialog);

  EXPECT_EQ(-1, dialog.DoModal());
  MSG quit{};
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(5u, quit.wParam);
}

// Destroying the window mid-run ends DoModal with -1 and leaves m_hWnd null.
TEST(ModalDialog, ADialogDestroyedWhileRunningEndsItsRun) {
  DataDialog dialog;
  dialog.onInit = [](DataDialog& d) { PostMessageA(d.m_hWnd, DataDialog::kDestroyYourself, 0, 0); };
  ModalWatchdog watchdog(dialog);

  EXPECT_EQ(-1, dialog.DoModal());
  EXPECT_EQ(nullptr, dialog.m_hWnd);
}

TEST(ModalDialog, OwnerIsDisabledWhileTheDialogRuns) {
  DataDialog owner;
  ASSERT_TRUE(owner.Create());
  // Passing owner as parent makes it the window the run disables while it lasts and enables again
  // afterwards.
  DataDialog dialog(&owner);
  BOOL ownerEnabledDuringRun = TRUE;
  dialog.onInit = [&](DataDialog& d) {
    ownerEnabledDuringRun = IsWindowEnabled(owner.m_hWnd);
    d.EndDialog(IDOK);
  };
  ModalWatchdog watchdog(dialog);

  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_FALSE(ownerEnabledDuringRun);
  EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
}

// A modeless dialog is only hidden by EndDialog and stays alive until DestroyWindow. Destroying it
// detaches both the dialog and the DDX_Control-bound button from their handles and from the
// permanent map.
TEST(ModelessDialog, EndDialogHidesItAndDestroyingDetachesEveryObject) {
  DataDialog dialog;
  ASSERT_TRUE(dialog.Create());
  // Shown without activation, so IsWindowVisible can later prove that EndDialog hid it.
  ShowWindow(dialog.m_hWnd, SW_SHOWNA);
  HWND hwnd = dialog.m_hWnd;
  HWND button = dialog.ownerDrawn.m_hWnd;
  ASSERT_NE(nullptr, button);
  EXPECT_EQ(&dialog, CWnd::FromHandlePermanent(hwnd));

  dialog.EndDialog(IDOK);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsWindow(hwnd));

  dialog.DestroyWindow();
  EXPECT_EQ(nullptr, dialog.m_hWnd);
  EXPECT_EQ(nullptr, dialog.ownerDrawn.m_hWnd);
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hwnd));
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(button));
}

TEST(Reflection, DrawItemReachesTheOwnerDrawnControlOnly) {
  DataDialog dialog;
  ASSERT_TRUE(dialog.Create());
  ShowWindow(dialog.m_hWnd, SW_SHOWNA);
  // RDW_ALLCHILDREN with RDW_UPDATENOW repaints the owner-drawn button at once, so its draw has
  // been handled before the counts are read.
  RedrawWindow(dialog.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);

  EXPECT_GT(dialog.ownerDrawn.drawn, 0);
  EXPECT_EQ(0, dialog.drawItemsReachingParent);
}

TEST(Reflection, AClickReachesTheControlFirstAndThenTheParent) {
  DataDialog dialog;
  ASSERT_TRUE(dialog.Create());
  // BM_CLICK makes the button send its click notification to the dialog, so log is complete when
  // SendMessageA returns.
  SendMessageA(dialog.ownerDrawn.m_hWnd, BM_CLICK, 0, 0);

  EXPECT_EQ((std::vector<std::string>{"control", "parent"}), dialog.log);
}

TEST(Reflection, AControlChoosesItsOwnColours) {
  DataDialog dialog;
  ASSERT_TRUE(dialog.Create());
  ColouringControl flag;
  // Binding flag to the check box lets reflection find its OnChildNotify. The colour query is then
  // sent to the dialog just as the check box would send it.
  ASSERT_TRUE(flag.SubclassDlgItem(IDC_FLAG, &dialog));
  HDC dc = GetDC(flag.m_hWnd);

  // lParam names the control whose colours are asked for; the dialog's answer must be that
  // control's brush.
  LRESULT brush = SendMessageA(dialog.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(flag.m_hWnd));
  EXPECT_EQ(reinterpret_cast<LRESULT>(flag.brush), brush);
  ReleaseDC(flag.m_hWnd, dc);
}

// Create already showed "start" in the edit, so an exchange of the same text sets nothing; once
// the member changes, exactly one WM_SETTEXT follows.
TEST(DataExchange, AnUnchangedTextIsNotSetAgain) {
  DataDialog dialog;
  ASSERT_TRUE(dialog.Create());
  TextCounter edit;
  ASSERT_TRUE(edit.SubclassDlgItem(IDC_NAME, &dialog));

  dialog.UpdateData(FALSE);
  EXPECT_EQ(0, edit.set) << "the control shows the member already";
  dialog.name = "changed";
  dialog.UpdateData(FALSE);
  EXPECT_EQ(1, edit.set);
}

TEST(StandardControls, CheckStateOfAButton) {
  DataDialog dialog;
  ASSERT_TRUE(dialog.Create());
  CButton flag;
  ASSERT_TRUE(flag.SubclassDlgItem(IDC_FLAG, &dialog));

  flag.SetCheck(BST_CHECKED);
  EXPECT_EQ(BST_CHECKED, flag.GetCheck());
  flag.SetCheck(BST_UNCHECKED);
  EXPECT_EQ(BST_UNCHECKED, flag.GetCheck());
}

}  // namespace
