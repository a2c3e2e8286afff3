// The Folder command: the shell's folder dialog and the rules for the chosen folder.
#include <io.h>

#include "launcher/download_folder.h"
#include "launcher/folder_rules.h"
#include "launcher/main_window.h"
#include "launcher/resource.h"

void CQZTDownloaderDlg::OnChooseFolder() {
  // The folder is fixed once a job exists or the download is done.
  if (job_ || completed_) return;
  // A missing current folder is created first, then handed to the dialog with the size the
  // download needs.
  if (_access(folderText_, 0) != 0) CreateDirectoryA(folderText_, nullptr);
  std::string chosen;
  if (!BrowseForDownloadFolder(m_hWnd, folderText_.Str(), requiredBytes_, &chosen)) return;
  // The length rule is checked against the file list; either refusal keeps the old folder.
  if (IsFolderPathTooLong(chosen.size(), fileList_)) {
    Ask("선택하신 경로의 길이가 너무 길어 사용하실 수 없습니다.", MB_OK);
    return;
  }
  if (IsRefusedFolder(chosen, SystemRefusedFolders(engineFile_))) {
    Ask("선택하신 경로는 사용하실 수 없습니다.", MB_OK);
    return;
  }
  folderText_ = CString(chosen);
  SetWindowTextA(GetDlgItem(m_hWnd, IDC_FOLDER_TEXT), folderText_);
}
