// The Folder command of the real Brumar.exe through the shell's own folder dialog, worked
// from outside as a player would: a folder of its tree is opened and selected, the dialog
// shows the free space there, OK takes the selection and the folder rules judge it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "launcher/progress_text.h"
#include "launcher/resource.h"
#include "tests/launcher/folder_dialog_tree.h"
#include "tests/launcher/launcher_driver.h"
#include "tests/launcher/launcher_servers.h"
#include "tests/transfer/test_files.h"

namespace {

constexpr char kParent[] = "C:\\Download\\";

class LauncherFolder : public LauncherSiteTest {
 protected:
  void SetUp() override {
    LauncherSiteTest::SetUp();
    content_ = RandomBytes(kFileSize, 21);
    PublishFiles(cdn_, {{"client.pak", content_}});
  }
  void TearDown() override {
    LauncherSiteTest::TearDown();
    RemoveSibling();
  }

  // A folder beside the default one (the previous one goes).
  void MakeSibling(const std::string& folder) {
    RemoveSibling();
    CreateDirectoryA(kParent, nullptr);
    sibling_ = folder;
    ASSERT_TRUE(CreateDirectoryA(sibling_.c_str(), nullptr)) << sibling_;
  }
  void RemoveSibling() {
    if (sibling_.empty()) return;
    DeleteFileA((sibling_ + "client.pak").c_str());
    RemoveDirectoryA(sibling_.c_str());
    sibling_.clear();
  }

  struct Chosen {
    std::string openedOn;  // the tree's selected item when the dialog came up
    std::string status;    // the dialog's status text before the button
  };
  // Opens the folder dialog, selects the folder in its tree, then presses the dialog's
  // button.
  Chosen Choose(const std::string& folder, int button, const std::string& opensOn) {
    launcher_->Press(IDC_FOLDER);
    HWND dialog = launcher_->WaitFolderDialog();
    if (!dialog) return {"(no folder dialog)", ""};
    FolderDialogTree tree(launcher_->Process(), dialog);
    Chosen chosen;
    WaitFor([&] { return (chosen.openedOn = tree.SelectedText()).find(opensOn) != std::string::npos; }, 5000);
    EXPECT_TRUE(tree.Select(folder)) << folder << " is not in the dialog's tree";
    chosen.status = WindowProbe::TextAnsi(WindowProbe::Control(dialog, kFolderStatusTextId));
    WindowProbe::Press(dialog, button);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, kLauncherWaitMs)) << "the dialog stayed";
    return chosen;
  }

  static constexpr size_t kFileSize = 256 * 1024;
  std::string content_;
  std::string sibling_;
};

TEST_F(LauncherFolder, TheChosenFolderIsJudgedByTheRulesAndAnAcceptedOneTakesTheDownload) {
  const std::string kZeta = std::string(kParent) + "Zeta\\";
  // 12 + 205 + 1 = 218 characters with the backslash: one more than the longest path a
  // list of short names allows.
  const std::string kLong = std::string(kParent) + std::string(205, 'Z') + "\\";
  const struct {
    const char* what;
    const char* opensOn;  // what the tree's selected item names when the dialog is up
    std::string folder;   // made first unless it is the drive's root
    int button;
    const char* refusal;  // the message box, or null when the folder is taken
  } cases[] = {
      // Only the drive exists: the dialog opens on it.
      {"the drive's root", "C:", "C:\\", IDOK, "선택하신 경로는 사용하실 수 없습니다."},
      // The parent exists from here on: the launcher makes the folder, the dialog opens on it.
      {"cancelled", "Quenthera", kZeta, IDCANCEL, nullptr},
      {"too long", "Quenthera", kLong, IDOK, "선택하신 경로의 길이가 너무 길어 사용하실 수 없습니다."},
      {"taken", "Quenthera", kZeta, IDOK, nullptr},
  };
  RemoveDirectoryA(kDownloadFolder);
  RemoveDirectoryA(kParent);
  ASSERT_FALSE(PathExists(kParent)) << "something is left in " << kParent;
  StartReady();
  ASSERT_EQ(kDownloadFolder, launcher_->Label(IDC_FOLDER_TEXT));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folder.size() > 3) MakeSibling(c.folder);
    Chosen chosen = Choose(c.folder, c.button, c.opensOn);
    EXPECT_NE(std::string::npos, chosen.openedOn.find(c.opensOn)) << "the dialog opened on " << chosen.openedOn;
    // The free space of the selected folder's drive follows the required size.
    EXPECT_EQ(0u, chosen.status.find("최소 " + FormatSize(kFileSize) + "의 용량이 필요합니다.\n남은용량 : "))
        << chosen.status;
    if (c.refusal) {
      EXPECT_EQ(c.refusal, launcher_->Answer(IDOK));
    }
    const std::string expected = c.button == IDOK && !c.refusal ? sibling_ : kDownloadFolder;
    EXPECT_TRUE(launcher_->WaitLabel(IDC_FOLDER_TEXT, expected, 5000)) << launcher_->Label(IDC_FOLDER_TEXT);
  }

  launcher_->Press(IDC_START);
  ASSERT_TRUE(WaitCompleted());
  EXPECT_EQ(content_, FileText(sibling_ + "client.pak")) << "the download went to the chosen folder";
  char saved[MAX_PATH] = "";
  DWORD size = sizeof saved;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmor Inc.\\DownloadPath", "Quenthera",
                                        RRF_RT_REG_SZ, nullptr, saved, &size));
  EXPECT_EQ(sibling_, saved);
}

}  // namespace
