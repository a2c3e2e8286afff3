// FolderDialogTree: the tree of the shell's folder dialog in the launcher's process,
// read and worked from outside. Item texts are read through a buffer made in that
// process (a tree item's text cannot cross processes otherwise); selecting an item is
// what a click on it does: the dialog reports the new selection to its browse callback
// and OK returns it.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

class FolderDialogTree {
 public:
  // process: the launcher's, with memory access (the handle CreateProcess gave).
  FolderDialogTree(HANDLE process, HWND folderDialog);
  ~FolderDialogTree();
  FolderDialogTree(const FolderDialogTree&) = delete;
  FolderDialogTree& operator=(const FolderDialogTree&) = delete;

  // Selects the folder ("C:\Download\Zeta\" or a drive's root "C:\"), opening the
  // items on its way as a player would; false when an item on the way is missing.
  bool Select(const std::string& folder);
  // The text of the selected item ("" when none).
  std::string SelectedText() const;

 private:
  std::string Text(HTREEITEM item) const;
  HTREEITEM Next(HTREEITEM item, WPARAM relation) const;
  // The item of the drive (its text names it, as "Local Disk (C:)" or "C:").
  HTREEITEM FindDrive(char letter) const;
  // The child of parent with this name, opening parent first.
  HTREEITEM FindChild(HTREEITEM parent, const std::string& name) const;

  HANDLE process_;
  HWND tree_;
  char* remote_ = nullptr;  // a TVITEMA and its text buffer, in the launcher's process
};
