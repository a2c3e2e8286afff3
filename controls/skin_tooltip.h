// CSkinToolTip: a self-drawn tooltip window. The owner registers tools (child windows
// with a text) and relays its mouse and keyboard messages; the control shows the text
// of the tool under the cursor after a delay, near the cursor, for a limited time, and
// keeps it while the cursor rests on the tip. A text with a CR is an expandable tip
// that a left click opens and closes.
// CSkinToolTipInfo: one registered tool.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/tip_timers.h"
#include "framework/font.h"
#include "framework/text_string.h"
#include "framework/wnd.h"

class CSkinToolTipInfo : public CObject {
 public:
  HWND hWnd = nullptr;
  // In the owner's client coordinates.
  RECT rectBounds{};
  CString text;
  // The owner is asked for the text (WM_NOTIFY, TTN_NEEDTEXT) each time it is shown.
  bool textCallback = false;
  int maxWidth = 0;
  COLORREF textColor = 0;
  COLORREF backColor = 0;
};

class CSkinToolTip : public CWnd {
 public:
  // A colour setting that means the system's tooltip colour.
  static constexpr COLORREF kSystemColor = 0xFF000000;
  static constexpr UINT_PTR kShowTimer = 1;
  static constexpr UINT_PTR kPollTimer = 2;

  CSkinToolTip();
  ~CSkinToolTip() override;

  // Makes the hidden tip window, owned by owner's window, and loads the system's status
  // bar font.
  BOOL Create(CWnd* owner);
  // Also gives the new width to every tool that had the previous one. 0 is unlimited.
  void SetMaxTipWidth(int width);
  // Colours of the tools added from now on; kSystemColor stands for the system's.
  void SetColors(COLORREF text, COLORREF back);
  // A tool for the window, over its current rectangle; text may be LPSTR_TEXTCALLBACKA.
  // FALSE for a missing window.
  BOOL AddTool(CWnd* window, const char* text);
  // Every message of the owner's loop, before translation.
  void RelayEvent(MSG* msg);
  // Tests drive the timers by hand; null restores the window's own.
  void SetTimers(ITipTimers* timers);

  const CSkinToolTipInfo* CurrentTool() const { return current_; }
  // What the tip shows (an expandable tip's text as collapsed or expanded).
  const std::string& ShownText() const { return shownText_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  CSkinToolTipInfo* ToolAt(POINT screen) const;
  bool CursorInsideTip(POINT screen) const;
  void OnRelayedMouseMove(POINT screen);
  void StartShowing(CSkinToolTipInfo* tool);
  void OnShowDelay();
  void OnPoll();
  void OnClick();
  void Show(POINT at);
  void Hide();
  std::string ToolText(const CSkinToolTipInfo& tool) const;
  SIZE MeasureTip(const std::string& text, int maxWidth) const;
  void Paint();
  void DrawMarker(HDC dc, const RECT& client) const;
  void LoadSystemFont();
  void SetFont(HFONT font);

  CWnd* owner_ = nullptr;
  RECT margins_{3, 5, 3, 3};
  int maxWidth_ = 0;
  POINT offset_{0, 20};
  CFont font_;
  bool systemFont_ = false;
  UINT drawFlags_ = DT_WORDBREAK | DT_EXPANDTABS | DT_EXTERNALLEADING | DT_NOPREFIX;
  UINT showDelay_ = 500;
  UINT pollPeriod_ = 500;
  UINT displayTime_ = 5000;
  COLORREF textColor_ = kSystemColor;
  COLORREF backColor_ = kSystemColor;
  std::vector<std::unique_ptr<CSkinToolTipInfo>> tools_;
  CSkinToolTipInfo* current_ = nullptr;
  bool hidden_ = false;
  UINT shownTime_ = 0;
  bool expanded_ = false;
  HWND previousFocus_ = nullptr;

  std::string fullText_;
  std::string shownText_;
  ITipTimers* timers_;
};
