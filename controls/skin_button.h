// CSkinButton: the owner-drawn push button of the skinned windows. It shows one of four
// state images (normal, mouse over, pressed, disabled; magenta pixels are transparent),
// optionally over a copy of the parent's pixels under it so that the skin shows
// through, and tracks the mouse to draw the hover state. A button created with a check
// box style behaves as an image check box. It can also carry icons, a popup menu, a
// hover cursor, a URL to open, sounds and a standard tooltip.
#pragma once
#include <windows.h>

#include "controls/button_layout.h"
#include "controls/masked_image.h"
#include "framework/standard_controls.h"
#include "framework/text_string.h"

class CSkinButton : public CButton {
 public:
  // Results of SetStateImages.
  static constexpr int kImagesOk = CMaskedImage::kOk;
  static constexpr int kImageNoSize = CMaskedImage::kNoSize;
  static constexpr int kImageNoMask = CMaskedImage::kNoMask;

  enum StateImage { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3, kStateImageCount = 4 };

  enum class Color {
    HoverBackground,
    HoverText,
    NormalBackground,
    NormalText,
    FocusBackground,
    FocusText,
    Count
  };

  static constexpr COLORREF kTransparentColor = RGB(255, 0, 255);

  CSkinButton();
  ~CSkinButton() override;

  // The bitmaps stay the caller's and must outlive the button's use of them. The normal
  // image is required: without it every image is cleared. On any failure all images are
  // cleared. Icons are dropped either way. The button redraws.
  int SetStateImages(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled);
  // Icons instead of images; the button takes them over. A null hover icon reuses the
  // normal one.
  void SetIcons(HICON normal, HICON hover);
  void SetDrawBorder(bool draw);
  void SetFlat(bool flat);
  void SetAlign(ImageAlign align);
  void SetDrawFlatFocus(bool draw);
  void SetShowDisabledImage(bool show);
  void SetAlwaysTrack(bool track);
  void SetColor(Color which, COLORREF color);
  COLORREF GetColor(Color which) const { return colors_[static_cast<int>(which)]; }
  // Takes the parent's pixels under the button as background again on the next paint.
  void SetTransparentBackground();
  // Sizes the window to the normal icon, or else to the normal image, and drops the
  // image margins; nothing without either.
  void SizeToImage();

  // The button takes the popup menu over; a click shows it and posts the chosen command
  // to owner as WM_COMMAND. Before it opens, owner is sent callbackMessage with the menu
  // as wParam and callbackValue as lParam (no message when callbackMessage is 0).
  void SetMenu(HMENU popup, HWND owner, UINT callbackMessage = 0, LPARAM callbackValue = 0);
  // The cursor shown while the mouse is over the button; the button takes it over.
  void SetHoverCursor(HCURSOR cursor);
  // A URL (up to 259 characters) opened when the button is clicked.
  void SetURL(const char* url);
  // PlaySoundA arguments; a null name plays nothing.
  void SetHoverSound(const char* name, HMODULE module, DWORD flags);
  void SetClickSound(const char* name, HMODULE module, DWORD flags);
  // The standard tooltip's text for the whole button.
  void SetTooltipText(const char* text);

  bool IsMouseOver() const { return mouseOver_; }
  bool IsChecked() const { return checked_; }
  bool IsCheckBox() const { return checkBox_; }
  bool IsDefault() const { return default_; }

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void DrawItem(DRAWITEMSTRUCT* item) override;

 private:
  struct Sound {
    CString name;
    HMODULE module = nullptr;
    DWORD flags = 0;
    void Play() const;
  };

  void OnMouseMove(WPARAM keys, LPARAM point);
  void OnClicked();
  void ShowMenu();
  void HandFocusOn();
  void CancelHover();
  void Redraw();
  void ClearPictures();
  void RestoreDefaultColors();
  void InitToolTip();

  void DrawBackground(HDC dc, RECT& rect);
  void DrawBorder(HDC dc, const RECT& rect) const;
  void DrawPicture(HDC dc, const ButtonLayout& layout) const;
  void DrawCaption(HDC dc, const RECT& area) const;
  void CaptureParentBackground(HDC dc, const RECT& rect);
  void DropBackground();
  ButtonLayout Layout(const RECT& rect) const;
  const CMaskedImage* ImageForState() const;
  HICON IconForState() const;
  bool HasText() const;
  COLORREF StateColor(Color hoverColor, Color focusColor, Color normalColor) const;

  // Drawing state of the current paint.
  bool pressed_ = false;
  bool focused_ = false;
  bool disabled_ = false;

  bool showDisabledImage_ = true;
  SIZE margin_{3, 3};
  POINT pressedOffset_{1, 1};
  bool flat_ = true;
  bool mouseOver_ = false;
  bool transparent_ = false;
  bool default_ = false;
  bool checkBox_ = false;
  ImageAlign align_ = ImageAlign::LeftOfText;
  bool drawBorder_ = true;
  bool drawFlatFocus_ = false;
  COLORREF colors_[static_cast<int>(Color::Count)];

  HMENU menu_ = nullptr;
  HWND menuOwner_ = nullptr;
  bool menuOpen_ = false;
  UINT menuCallbackMessage_ = 0;
  LPARAM menuCallbackValue_ = 0;
  HCURSOR hoverCursor_ = nullptr;

  HDC backgroundDc_ = nullptr;
  HBITMAP background_ = nullptr;
  HGDIOBJ backgroundOld_ = nullptr;

  bool alwaysTrack_ = true;
  bool checked_ = false;
  HWND toolTip_ = nullptr;
  CString url_;

  HICON icons_[2] = {nullptr, nullptr};
  SIZE iconSize_{};

  CMaskedImage images_[kStateImageCount];

  Sound hoverSound_;
  Sound clickSound_;
};
