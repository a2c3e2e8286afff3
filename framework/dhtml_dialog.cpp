/*
 * Shows an HTML page from the resources in a dialog. OnInitDialog measures the area above the
 * controls and tries the browser through atl.dll's control host; only when that fails does it
 * build a read-only text control filled with the page's plain text. page_ and browser_ tell which
 * of the two was made. pageText_ owns the fall-back's window object and is freed on WM_NCDESTROY.
 */
#include "framework/dhtml_dialog.h"

#include <objbase.h>

#include <string>

#include "framework/html_text.h"

namespace {

constexpr int kPageMargin = 4;

std::string HtmlResource(UINT id) {
  HMODULE module = GetModuleHandleA(nullptr);
  // Type 23 is RT_HTML. A missing or unloadable resource gives an empty string. The bytes are not
  // NUL-terminated, so the length comes from SizeofResource.
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(23));
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

std::wstring FromUtf8(const std::string& text) {
  // The first call only measures; n is 0 for empty or invalid UTF-8, which gives an empty string.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// The entries of the system's control host.
using InitHost = BOOL(WINAPI*)();
using GetHostedControl = HRESULT(WINAPI*)(HWND, IUnknown**);

void* HostEntry(HMODULE atl, const char* name) {
  return atl ? reinterpret_cast<void*>(GetProcAddress(atl, name)) : nullptr;
}

// Whether the system can render HTML at all. The web-browser control can be made
// without an HTML engine (Wine without one does so) and then shows an empty page.
bool HtmlEngineAvailable() {
  CLSID document{};
  if (FAILED(CLSIDFromProgID(L"htmlfile", &document))) return false;
  IUnknown* engine = nullptr;
  if (FAILED(CoCreateInstance(document, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&engine))) ||
      !engine)
    return false;
  // Only creating the document object is tested; it is released at once.
  engine->Release();
  return true;
}

}  // namespace

// The read-only text of the fall-back; a press on it is the page's mouse press.
class CDHtmlDialog::CPageText : public CWnd {
 public:
  explicit CPageText(CDHtmlDialog* owner) : owner_(owner) {}

  BOOL Create(HWND parent, const RECT& rect) {
    return CreateEx(WS_EX_CLIENTEDGE, "EDIT", "",
                    WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, rect, parent,
                    nullptr);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The press is not passed to the edit control, so it starts no selection there.
    if (message == WM_LBUTTONDOWN) {
      owner_->OnPageMouseDown();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  CDHtmlDialog* owner_;
};

CDHtmlDialog::CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent)
    : CDialog(templateId, parent), htmlResourceId_(htmlResourceId) {}

BOOL CDHtmlDialog::OnInitDialog() {
  // The base runs first, so the bound members are already in the controls before the page is
  // placed.
  BOOL result = CDialog::OnInitDialog();
  RECT rect = PageRect();
  if (!CreateBrowser(rect)) CreateTextPage(rect);
  return result;
}

void CDHtmlDialog::OnPageMouseDown() {}

LRESULT CDHtmlDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // By this message the child windows are gone, so only the text page's object is freed here; the
  // message still goes on to the base.
  if (message == WM_NCDESTROY) {
    delete pageText_;
    pageText_ = nullptr;
    page_ = nullptr;
  }
  // Read-only edit controls ask for static colours: keep the page white.
  if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == page_ && !browser_) {
    SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

RECT CDHtmlDialog::PageRect() const {
  RECT client;
  GetClientRect(m_hWnd, &client);
  LONG top = client.bottom;
  // The page's top edge is the top of the highest child; with no children the page reaches the
  // client's bottom. For example, with a client 300 high and the highest control at 260, the page
  // runs from 4 to 256.
  for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    if (r.top < top) top = r.top;
  }
  return {client.left + kPageMargin, client.top + kPageMargin, client.right - kPageMargin, top - kPageMargin};
}

BOOL CDHtmlDialog::CreateBrowser(const RECT& rect) {
  if (!HtmlEngineAvailable()) return FALSE;
  HMODULE atl = LoadLibraryA("atl.dll");
  auto init = reinterpret_cast<InitHost>(HostEntry(atl, "AtlAxWinInit"));
  auto getControl = reinterpret_cast<GetHostedControl>(HostEntry(atl, "AtlAxGetControl"));
  // Either entry missing, or AtlAxWinInit failing, sends OnInitDialog to the text page.
  if (!init || !getControl || !init()) return FALSE;
  char module[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  // The res: URL names the program file, resource type 23 and the page's id, so id 101 ends in
  // /23/101.
  std::string url = std::string("res://") + module + "/23/" + std::to_string(htmlResourceId_);
  HWND host = CreateWindowExA(0, "AtlAxWin", url.c_str(), WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, m_hWnd, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  IUnknown* control = nullptr;
  // The hosted control is fetched only to prove the browser exists, and its reference is dropped
  // at once. A host without a control is destroyed.
  if (host && SUCCEEDED(getControl(host, &control)) && control) {
    control->Release();
    page_ = host;
    browser_ = TRUE;
    return TRUE;
  }
  if (host) ::DestroyWindow(host);
  return FALSE;
}

BOOL CDHtmlDialog::CreateTextPage(const RECT& rect) {
  auto* text = new CPageText(this);
  if (!text->Create(m_hWnd, rect)) {
    delete text;
    return FALSE;
  }
  pageText_ = text;
  page_ = text->m_hWnd;
  // The dialog's font is given to the text control, which would otherwise use the system font.
  SendMessageA(page_, WM_SETFONT, SendMessageA(m_hWnd, WM_GETFONT, 0, 0), FALSE);
  // The resource's UTF-8 text is reduced to plain text, then widened for the control.
  SetWindowTextW(page_, FromUtf8(HtmlToPlainText(HtmlResource(htmlResourceId_))).c_str());
  return TRUE;
}
