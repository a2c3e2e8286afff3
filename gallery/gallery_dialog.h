// CGalleryDlg: one borderless dialog that shows every skinned control in every state:
// image buttons normal, under the mouse, pressed and disabled; progress bars at several
// positions; a scrolled picture over the background; transparent labels; and the
// self-drawn tooltip of the button under the mouse.
#pragma once
#include <windows.h>

#include "controls/scroll_image.h"
#include "controls/skin_button.h"
#include "controls/skin_progress.h"
#include "controls/skin_tooltip.h"
#include "controls/transparent_static.h"
#include "framework/dialog.h"
#include "framework/font.h"
#include "framework/text_string.h"
#include "gallery/gallery_pictures.h"

class CGalleryDlg : public CDialog {
 public:
  static constexpr int kButtonCount = 4;
  static constexpr int kBarCount = 4;
  static constexpr int kLabelCount = 14;
  static constexpr int kBarPositions[kBarCount] = {0, 35, 70, 150};
  static constexpr int kNoticeOffset = 70;

  CGalleryDlg();

  // Puts the controls into the states they show: the mouse over the hover button (whose
  // tooltip then comes up after its delay), the pressed button held down, the disabled
  // one disabled. The dialog does it by itself once it runs.
  void ShowStates();
  // A file created once the tooltip is up, so that a screenshot can wait for it.
  void SetReadyFile(const char* path) { readyFile_ = path; }

  const CGalleryPictures& Pictures() const { return pictures_; }
  CSkinButton& Button(int state) { return buttons_[state]; }
  CSkinProgress& Bar(int index) { return bars_[index]; }
  CScrollImage& Notice() { return notice_; }
  CSkinToolTip& ToolTip() { return toolTip_; }

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void Skin();
  void PaintBackground(HDC dc) const;
  void RestMouseOnHoverButton();
  // Until the tooltip is up: puts the mouse back on the hover button if it is not there;
  // then creates the ready file, if one was asked for.
  void CheckReady();

  CGalleryPictures pictures_;
  CSkinButton buttons_[kButtonCount];
  CSkinProgress bars_[kBarCount];
  CScrollImage notice_;
  CTransparentStatic labels_[kLabelCount];
  CSkinToolTip toolTip_;
  CFont titleFont_;
  CString readyFile_;
};
