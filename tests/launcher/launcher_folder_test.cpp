// The Folder command of the real Brumar.exe through the shell's own folder dialog, worked
// from outside with the keyboard as a player would: the dialog opens on the current
// folder, the arrow keys walk its tree, OK takes the selection and the folder rules judge
// it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "launcher/progress_text.h"
#include "launcher/resource.h"
#include "tests/launcher/launcher_driver.h"
#include "tests/launcher/launcher_servers.h"
#include "tests/transfer/test_files.h"

namespace {

constexpr char kParent[] = "C:\\Download\\";
constexpr int kStatusTextId = 0x3742;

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

  // The one folder beside the default one, so that the down arrow lands on it.
  void MakeSibling(const std::string& name) {
    RemoveSibling();
    sibling_ = kParent + name + "\\";
    ASSERT_TRUE(CreateDirectoryA(sibling_.c_str(), nullptr)) << sibling_;
  }
  void RemoveSibling() {
    if (sibling_.empty()) return;
    DeleteFileA((sibling_ + "client.pak").c_str());
    RemoveDirectoryA(sibling_.c_str());
    sibling_.clear();
  }

  // Opens the folder dialog, presses the keys on its tree, then the dialog's button; the
  // dialog's status text before the button.
  std::string Choose(const std::vector<int>& keys, int button) {
    launcher_->Press(IDC_FOLDER);
    HWND dialog = launcher_->WaitFolderDialog();
    if (!dialog) return "(no folder dialog)";
    for (int key : keys) {
      LauncherDriver::PressTreeKey(dialog, key);
      Sleep(300);  // the dialog reports each selection before the next key
    }
    std::string status = WindowProbe::TextAnsi(WindowProbe::Control(dialog, kStatusTextId));
    WindowProbe::Press(dialog, button);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, kLauncherWaitMs)) << "the dialog stayed";
    return status;
  }

  static constexpr size_t kFileSize = 256 * 1024;
  std::string content_;
  std::string sibling_;
};

TEST_F(LauncherFolder, TheChosenFolderIsJudgedByTheRulesAndAnAcceptedOneTakesTheDownload) {
  const struct {
    const char* what;
    std::string sibling;  // made beside the default folder; "" for none
    std::vector<int> keys;
    int button;
    const char* refusal;  // the message box, or null when the folder is taken
  } cases[] = {
      {"cancelled", "Zeta", {VK_DOWN}, IDCANCEL, nullptr},
      // 12 + 205 + 1 = 218 characters with the backslash: one more than the longest
      // path a list of short names allows.
      {"too long", std::string(205, 'Z'), {VK_DOWN}, IDOK, "선택하신 경로의 길이가 너무 길어 사용하실 수 없습니다."},
      // Left: up to C:\Download, left again folds it, left once more goes up to C:\.
      {"the drive's root", "", {VK_LEFT, VK_LEFT, VK_LEFT}, IDOK, "선택하신 경로는 사용하실 수 없습니다."},
      {"taken", "Zeta", {VK_DOWN}, IDOK, nullptr},
  };
  StartReady();
  ASSERT_EQ(kDownloadFolder, launcher_->Label(IDC_FOLDER_TEXT));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.sibling.empty()) MakeSibling(c.sibling);
    std::string status = Choose(c.keys, c.button);
    // The free space of the selected folder's drive follows the required size.
    EXPECT_EQ(0u, status.find("최소 " + FormatSize(kFileSize) + "의 용량이 필요합니다.\n남은용량 : ")) << status;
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
