// The skin: the package's pictures become the window's background, buttons and progress
// bar, and the window takes its final layout and appears.
#include <windows.h>

#include <commctrl.h>

#include "launcher/download_folder.h"
#include "launcher/main_window.h"
#include "launcher/progress_text.h"
#include "launcher/resource.h"
#include "launcher/skin_package.h"

namespace {

// Control ID of the background picture created in ApplySkin.
constexpr int kBackgroundId = 0xFFFF;
// Upper end of the notice scroll bar's range; the bar starts at noticeScrollPos_.
constexpr int kNoticeScrollMax = 345;

struct Placement {
  int id;
  int x, y, width, height;  // 0 x 0: the control keeps its size
};

// Label positions in dialog client coordinates, each row id, x, y, width, height.
constexpr Placement kLabelPlacements[] = {
    {IDC_CURRENT_FILE, 112, 195, 100, 14},  {IDC_ELAPSED_TIME, 112, 213, 100, 14},
    {IDC_REMAINING_TIME, 112, 231, 100, 14}, {IDC_TOTAL_SIZE, 276, 195, 100, 14},
    {IDC_DOWNLOADED_SIZE, 276, 213, 100, 14}, {IDC_SPEED, 276, 231, 100, 14},
    {IDC_PERCENT, 404, 249, 100, 14},        {IDC_NOTICE_LINE, 56, 256, 400, 14},
    {IDC_FOLDER_TEXT, 56, 302, 280, 14},
};

// Buttons are moved only; SkinButtons later sizes each one to its picture.
constexpr Placement kButtonPlacements[] = {
    {IDC_START, 184, 332, 0, 0}, {IDC_STOP, 268, 332, 0, 0},   {IDC_RUN, 100, 332, 0, 0},
    {IDC_CLOSE, 352, 332, 0, 0}, {IDC_FOLDER, 340, 294, 0, 0}, {IDC_HIGH_SPEED, 13, 293, 0, 0},
};

// Ties one button member, by pointer to member, to its four picture names, handed to
// SetStateImages in this order.
struct ButtonSkin {
  CSkinButton CQZTDownloaderDlg::*button;
  const char* names[4];
};

void Place(HWND dialog, const Placement& p) {
  // Only width is tested: a zero width keeps the size whatever the height says.
  UINT flags = SWP_NOZORDER | (p.width == 0 ? SWP_NOSIZE : 0);
  SetWindowPos(GetDlgItem(dialog, p.id), nullptr, p.x, p.y, p.width, p.height, flags);
}

}  // namespace

void CQZTDownloaderDlg::ApplySkin(const unsigned char* bytes, int64_t size) {
  // Pictures are loaded first; every later step looks them up by name and skips what is missing.
  LoadSkinPictures(bytes, size);
  if (HBITMAP picture = Picture("bk_main.jpg")) {
    background_.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{0, 0, 640, 380}, this, kBackgroundId);
    background_.SetBitmap(picture);
    // First in the z-order, the picture paints before its siblings, which then paint
    // over it; a plain picture static lets clicks through to the controls.
    SetWindowPos(background_.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  // Layout comes before SkinButtons, so buttons are placed first and then resized by SizeToImage.
  LayoutControls();
  SkinButtons();
  SkinProgressBar();
  for (int id : {IDC_CURRENT_FILE, IDC_REMAINING_TIME, IDC_TOTAL_SIZE, IDC_FOLDER_TEXT, IDC_DOWNLOADED_SIZE,
                 IDC_SPEED, IDC_ELAPSED_TIME, IDC_PERCENT, IDC_TERMS_CAPTION})
    SendMessageA(GetDlgItem(m_hWnd, id), WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(labelFont_)), TRUE);
  SendMessageA(GetDlgItem(m_hWnd, IDC_NOTICE_LINE), WM_SETFONT,
               reinterpret_cast<WPARAM>(static_cast<HFONT>(noticeFont_)), TRUE);
  ShowCurrentFile();
  // Set only now, so from here OnDataDone drops any further data.
  skinApplied_ = true;
  remainingText_ = CString(FormatDuration(0));
  elapsedText_ = CString(FormatDuration(0));
  downloadedText_ = CString(FormatSize(0));
  speedText_ = CString(FormatSpeed(0));
  percentText_ = "0%";
  // The folder label starts at the default folder for this title, replacing whatever it held.
  folderText_ = CString(GetDefaultDownloadFolder(title_.Str()));
  // Centred only after LayoutControls has set the final size of 640 by windowHeight_.
  CenterWindow();
  InvalidateRect(m_hWnd, nullptr, TRUE);
  PostUpdateView();
}

void CQZTDownloaderDlg::LoadSkinPictures(const unsigned char* bytes, int64_t size) {
  std::string folder = SkinFolder(SkinTempFolder(), gameKey_.Str());
  std::vector<std::string> written;
  bool unpacked = PrepareSkinFolder(folder) && UnpackSkin(bytes, size, folder, &written);
  const std::string base = folder;
  // Up to five more folders are tried, the base plus digit 0 to 4 as a subfolder: base "...\key\"
  // gives "...\key\0\" first. The names are cleared each time, so only the last attempt's files
  // are loaded, from that folder.
  for (int digit = 0; !unpacked && digit < 5; ++digit) {
    folder = FallbackSkinFolder(base, digit);
    written.clear();
    unpacked = PrepareSkinFolder(folder) && UnpackSkin(bytes, size, folder, &written);
  }
  // What was written is loaded even when some picture failed: the window shows what it
  // could get.
  for (const std::string& name : written) skinImages_[name] = LoadPictureFile(folder + name);
}

HBITMAP CQZTDownloaderDlg::Picture(const char* name) const {
  auto found = skinImages_.find(name);
  return found == skinImages_.end() ? nullptr : found->second;
}

void CQZTDownloaderDlg::LayoutControls() {
  // The terms box is checked and hidden while the window is resized, then moved and shown at the
  // end.
  termsBox_.SetCheck(BST_CHECKED);
  ShowWindow(termsBox_.m_hWnd, SW_HIDE);
  SetWindowPos(m_hWnd, nullptr, 0, 0, 640, windowHeight_, SWP_NOZORDER);
  EnableWindow(noticePicture_.m_hWnd, TRUE);
  noticeBitmap_ = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_NOTICE));
  BITMAP info{};
  // Without the resource bitmap the recorded size stays 0 by 0.
  if (noticeBitmap_) GetObjectA(noticeBitmap_, sizeof info, &info);
  noticePicture_.m_hBitmap = noticeBitmap_;
  noticePicture_.m_nBitmapHeight = info.bmHeight;
  noticePicture_.m_nBitmapWidth = info.bmWidth;
  noticePicture_.SetBitmap(noticeBitmap_);
  SetWindowPos(noticePicture_.m_hWnd, nullptr, 4, 384, 592, 100, SWP_NOZORDER);
  InvalidateRect(noticePicture_.m_hWnd, nullptr, TRUE);
  RECT client;
  GetClientRect(m_hWnd, &client);
  // A vertical bar 20 pixels wide, 2 from the right edge, from y 382 down to 40 above the bottom
  // of the client area.
  noticeScroll_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | SBS_VERT,
                       RECT{client.right - 22, 382, client.right - 2, client.bottom - 40}, this, IDC_NOTICE_SCROLL);
  noticeScroll_.SetScrollRange(0, kNoticeScrollMax);
  noticeScroll_.SetScrollPos(noticeScrollPos_);
  // Buttons, then labels, take their fixed spots; Run starts disabled until CompleteDownload
  // enables it.
  for (const Placement& p : kButtonPlacements) Place(m_hWnd, p);
  for (const Placement& p : kLabelPlacements) Place(m_hWnd, p);
  EnableControl(IDC_RUN, false);
  // The notice line paints opaque black: it stays hidden until it has something to say.
  ShowWindow(GetDlgItem(m_hWnd, IDC_NOTICE_LINE), SW_HIDE);
  SetWindowPos(termsBox_.m_hWnd, nullptr, 120, 487, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  ShowWindow(termsBox_.m_hWnd, SW_SHOW);
  SetWindowPos(GetDlgItem(m_hWnd, IDC_TERMS_CAPTION), nullptr, 135, 493, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  ShowWindow(GetDlgItem(m_hWnd, IDC_TERMS_CAPTION), SW_SHOW);
}

void CQZTDownloaderDlg::SkinButtons() {
  static const ButtonSkin kButtons[] = {
      {&CQZTDownloaderDlg::startButton_, {"btn_start.jpg", "btn_start_mo.jpg", "btn_start_se.jpg", "btn_start_di.jpg"}},
      {&CQZTDownloaderDlg::stopButton_, {"btn_stop.jpg", "btn_stop_mo.jpg", "btn_stop_se.jpg", "btn_stop_di.jpg"}},
      {&CQZTDownloaderDlg::runButton_, {"btn_run.jpg", "btn_run_mo.jpg", "btn_run_se.jpg", "btn_run_di.jpg"}},
      {&CQZTDownloaderDlg::closeButton_, {"btn_close.jpg", "btn_close_mo.jpg", "btn_close_se.jpg", "btn_close_di.jpg"}},
      {&CQZTDownloaderDlg::folderButton_,
       {"btn_folder.jpg", "btn_folder_mo.jpg", "btn_folder_se.jpg", "btn_folder_di.jpg"}},
  };
  for (const ButtonSkin& skin : kButtons) {
    HBITMAP images[4];
    bool complete = true;
    // The assignment runs before && so all four lookups happen; one missing picture leaves the
    // whole button with its default look.
    for (int i = 0; i < 4; ++i) complete = (images[i] = Picture(skin.names[i])) != nullptr && complete;
    if (!complete) continue;
    CSkinButton& button = this->*skin.button;
    button.SetStateImages(images[0], images[1], images[2], images[3]);
    button.SetDrawBorder(false);
    InvalidateRect(button.m_hWnd, nullptr, TRUE);
    button.SetTransparentBackground();
    button.SizeToImage();
  }
}

void CQZTDownloaderDlg::SkinProgressBar() {
  // Subclassed only once; a later call keeps the existing subclass.
  if (!progress_.m_hWnd) progress_.SubclassDlgItem(IDC_PROGRESS, this);
  HBITMAP bar = Picture("progressbar.jpg");
  // Without progressbar.jpg the bar keeps its default look and range.
  if (!bar) return;
  progress_.SetBarImage(bar);
  // The class fields and the native control both get 0 to 100, so later positions are percentages.
  progress_.m_nLower = 0;
  progress_.m_nUpper = 100;
  SendMessageA(progress_.m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SetProgressPosition(0);
  progress_.SetLabelFormat("%d%%");
  SetWindowPos(progress_.m_hWnd, nullptr, 113, 250, 282, 10, SWP_NOZORDER);
  LONG_PTR exStyle = GetWindowLongPtrA(progress_.m_hWnd, GWL_EXSTYLE);
  // Dropping the edge styles takes effect only with the SWP_FRAMECHANGED call below, which
  // recomputes the frame.
  SetWindowLongPtrA(progress_.m_hWnd, GWL_EXSTYLE, exStyle & ~(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE));
  SetWindowPos(progress_.m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}
