/*
 * Works the tree view of another process's folder dialog through messages. Item texts come through
 * a TVITEMA and a text buffer allocated in that process: the request is written before each
 * TVM_GETITEMA and the text is read back after it. Select checks for a drive prefix, finds the
 * drive item breadth first from the roots, then walks one child per path part, expanding each
 * parent first. Finally it scrolls to and selects the last item. The remote buffer lives from
 * construction to destruction; a text that cannot be fetched is returned as "".
 */
#include "tests/launcher/folder_dialog_tree.h"

#include <cstring>
#include <deque>

namespace {

constexpr size_t kTextMax = 260;
// The structure comes first and its text buffer follows directly, at remote_ + sizeof(TVITEMA).
constexpr size_t kRemoteSize = sizeof(TVITEMA) + kTextMax;
// The drive sits under the desktop and My Computer: two levels below the root items.
constexpr int kDriveDepth = 3;

// Case-insensitive, so a path typed in another case still finds its item.
bool SameName(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

}  // namespace

FolderDialogTree::FolderDialogTree(HANDLE process, HWND folderDialog)
    : process_(process), tree_(FindWindowExA(folderDialog, nullptr, WC_TREEVIEWA, nullptr)) {
  // Allocated in the target process because the tree writes the text where pszText points, and
  // that must be an address in its own process.
  remote_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, kRemoteSize, MEM_COMMIT, PAGE_READWRITE));
}

FolderDialogTree::~FolderDialogTree() {
  if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
}

std::string FolderDialogTree::Text(HTREEITEM item) const {
  if (!remote_ || !item) return "";
  TVITEMA request{};
  request.mask = TVIF_TEXT;
  request.hItem = item;
  request.pszText = remote_ + sizeof(TVITEMA);
  request.cchTextMax = kTextMax;
  char text[kTextMax] = "";
  // Any failing step, including a tree that does not know the item, gives "".
  if (!WriteProcessMemory(process_, remote_, &request, sizeof request, nullptr) ||
      !SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote_)) ||
      !ReadProcessMemory(process_, remote_ + sizeof(TVITEMA), text, kTextMax, nullptr))
    return "";
  // Terminated locally in case the remote text filled all 260 bytes.
  text[kTextMax - 1] = '\0';
  return text;
}

HTREEITEM FolderDialogTree::Next(HTREEITEM item, WPARAM relation) const {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM FolderDialogTree::FindDrive(char letter) const {
  const std::string name = std::string(1, letter) + ":";
  // Breadth first over the top levels, opening each item looked at; bounded by depth.
  std::deque<std::pair<HTREEITEM, int>> items;
  // Roots start at depth 1; items at kDriveDepth are checked but not expanded, so only the first
  // two levels are ever opened.
  for (HTREEITEM item = Next(nullptr, TVGN_ROOT); item; item = Next(item, TVGN_NEXT)) items.emplace_back(item, 1);
  while (!items.empty()) {
    auto [item, depth] = items.front();
    items.pop_front();
    // A substring match accepts both "C:" and a label such as "Local Disk (C:)".
    if (Text(item).find(name) != std::string::npos) return item;
    if (depth == kDriveDepth) continue;
    // Expanded before listing, since a folder item's children may not exist until it is opened.
    SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    for (HTREEITEM child = Next(item, TVGN_CHILD); child; child = Next(child, TVGN_NEXT))
      items.emplace_back(child, depth + 1);
  }
  return nullptr;
}

HTREEITEM FolderDialogTree::FindChild(HTREEITEM parent, const std::string& name) const {
  SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
  for (HTREEITEM child = Next(parent, TVGN_CHILD); child; child = Next(child, TVGN_NEXT))
    if (SameName(Text(child), name)) return child;
  return nullptr;
}

bool FolderDialogTree::Select(const std::string& folder) {
  // Needs at least "X:\"; anything else is refused before any item is touched.
  if (!tree_ || folder.size() < 3 || folder.compare(1, 2, ":\\") != 0) return false;
  HTREEITEM item = FindDrive(folder[0]);
  // Each pass looks up the text between start and the next backslash. With a trailing backslash,
  // as in "C:\Download\Zeta\", start moves past the end and the loop stops, so no empty part is
  // looked up; "C:\" alone leaves the drive item.
  for (size_t start = 3; item && start < folder.size();) {
    size_t end = folder.find('\\', start);
    if (end == std::string::npos) end = folder.size();
    item = FindChild(item, folder.substr(start, end - start));
    start = end + 1;
  }
  if (!item) return false;
  SendMessageA(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  // Succeeds only if the select message reports success and the caret is then actually on the
  // item.
  return SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) && Next(nullptr, TVGN_CARET) == item;
}

// The caret item is the selection; when there is none, Next gives null and Text gives "".
std::string FolderDialogTree::SelectedText() const { return Text(Next(nullptr, TVGN_CARET)); }
