/*
 * Tests CWnd's binding to windows made outside the framework. Subclassing routes messages through
 * WindowProc, and unsubclassing restores the original procedure. A control object destroys its
 * window when it goes out of scope, and controls are created with the requested class, id, parent
 * and size. CenterWindow with no owner centres on the work area, and CFont creates, describes and
 * deletes its handle. PlainWindow owns a popup STATIC window until its destructor. CountingWnd
 * counts every message it receives and answers kAsk with 1234.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/font.h"
#include "framework/standard_controls.h"
#include "framework/wnd.h"

namespace {

// A plain top-level window made by the test, outside the framework.
class PlainWindow {
 public:
  PlainWindow(int width, int height) {
    // A popup with no owner, created at 0,0 with the given size; it also serves as the parent of
    // child controls.
    hwnd_ = CreateWindowExA(0, "STATIC", "plain", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  }
  ~PlainWindow() { DestroyWindow(hwnd_); }
  HWND Handle() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// Counts the messages that reach it and answers one of its own.
class CountingWnd : public CWnd {
 public:
  static constexpr UINT kAsk = WM_APP + 7;
  int seen = 0;

 protected:
  // Counts every message, including those then left to the window's own procedure, so an unchanged
  // count proves that nothing arrived.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    ++seen;
    if (message == kAsk) return 1234;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

std::string ClassOf(HWND hwnd) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof(name));
  return name;
}

TEST(Wnd, SubclassingRoutesMessagesAndUnsubclassingGivesTheWindowBack) {
  PlainWindow plain(50, 20);
  // Saved before subclassing, so the test can check that UnsubclassWindow restores exactly this
  // procedure.
  LONG_PTR ownProc = GetWindowLongPtrA(plain.Handle(), GWLP_WNDPROC);
  CountingWnd wnd;

  ASSERT_TRUE(wnd.SubclassWindow(plain.Handle()));
  EXPECT_EQ(1234, SendMessageA(plain.Handle(), CountingWnd::kAsk, 0, 0));
  char text[16] = "";
  GetWindowTextA(plain.Handle(), text, sizeof(text));  // unhandled: the window's own procedure answers
  EXPECT_STREQ("plain", text);

  CountingWnd other;
  EXPECT_FALSE(other.SubclassWindow(plain.Handle())) << "a window has one object";
  EXPECT_FALSE(wnd.SubclassWindow(plain.Handle())) << "an object has one window";

  EXPECT_EQ(plain.Handle(), wnd.UnsubclassWindow());
  EXPECT_EQ(ownProc, GetWindowLongPtrA(plain.Handle(), GWLP_WNDPROC));
  // Once unsubclassed, a message sent to the window must not raise the count.
  int seenBefore = wnd.seen;
  SendMessageA(plain.Handle(), CountingWnd::kAsk, 0, 0);
  EXPECT_EQ(seenBefore, wnd.seen);
}

TEST(Wnd, AnObjectTakesItsWindowAlong) {
  PlainWindow parent(200, 100);
  CWnd parentWnd;
  ASSERT_TRUE(parentWnd.SubclassWindow(parent.Handle()));
  HWND hwnd = nullptr;
  {
    CStatic label;
    ASSERT_TRUE(label.Create("text", WS_CHILD | WS_VISIBLE, {5, 6, 105, 26}, &parentWnd, 77));
    hwnd = label.m_hWnd;
    EXPECT_EQ("Static", ClassOf(hwnd));
    EXPECT_EQ(77, GetDlgCtrlID(hwnd));
    EXPECT_EQ(parent.Handle(), GetParent(hwnd));
  }
  // The label's destructor destroyed its window, though the parent still exists.
  EXPECT_FALSE(IsWindow(hwnd));
  parentWnd.UnsubclassWindow();
}

TEST(Wnd, ScrollBarIsCreatedAsAChildControl) {
  PlainWindow parent(200, 100);
  CWnd parentWnd;
  ASSERT_TRUE(parentWnd.SubclassWindow(parent.Handle()));
  CScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | SBS_VERT, {180, 0, 200, 100}, &parentWnd, 4000));

  EXPECT_EQ("ScrollBar", ClassOf(bar.m_hWnd));
  EXPECT_EQ(4000, GetDlgCtrlID(bar.m_hWnd));
  RECT rect;
  GetWindowRect(bar.m_hWnd, &rect);
  // The rectangle 180,0 to 200,100 gives the bar exactly 20 by 100.
  EXPECT_EQ(20, rect.right - rect.left);
  EXPECT_EQ(100, rect.bottom - rect.top);
  bar.DestroyWindow();
  parentWnd.UnsubclassWindow();
}

TEST(Wnd, CenterWindowWithoutOwnerUsesTheWorkArea) {
  PlainWindow plain(200, 100);
  CWnd wnd;
  ASSERT_TRUE(wnd.SubclassWindow(plain.Handle()));
  wnd.CenterWindow();

  RECT area, rect;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(plain.Handle(), &rect);
  // Example: a work area from 0 to 1920 wide places the 200-wide window at (1920 - 200) / 2 = 860.
  EXPECT_EQ(area.left + (area.right - area.left - 200) / 2, rect.left);
  EXPECT_EQ(area.top + (area.bottom - area.top - 100) / 2, rect.top);
  wnd.UnsubclassWindow();
}

TEST(Font, CreatesReadsAndDeletes) {
  CFont font;
  ASSERT_TRUE(font.CreateFont(13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Verdana"));
  LOGFONTA description{};
  ASSERT_TRUE(font.GetLogFont(&description));
  EXPECT_EQ(13, description.lfHeight);
  EXPECT_EQ(FW_BOLD, description.lfWeight);
  EXPECT_STREQ("Verdana", description.lfFaceName);

  CFont copy;
  ASSERT_TRUE(copy.CreateFontIndirect(&description));
  // Built from the same description, yet a separate handle.
  EXPECT_NE(static_cast<HFONT>(font), static_cast<HFONT>(copy));
  EXPECT_TRUE(font.DeleteObject());
  // DeleteObject clears m_hObject, after which GetLogFont has no handle to describe and fails.
  EXPECT_EQ(nullptr, font.m_hObject);
  EXPECT_FALSE(font.GetLogFont(&description));
}

}  // namespace
