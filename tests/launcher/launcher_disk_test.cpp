// The real Brumar.exe downloading onto a drive without room for the job: the small drive
// of the test run (an 8 MiB tmpfs mapped as a drive letter) holds the default download
// folder, because the folder follows the drive of Program Files.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "launcher/resource.h"
#include "tests/launcher/launcher_driver.h"
#include "tests/launcher/launcher_servers.h"
#include "tests/support/small_drive.h"
#include "tests/transfer/test_files.h"

namespace {

constexpr char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char kProgramFilesValue[] = "ProgramFilesDir";

std::string ReadProgramFiles() {
  char value[MAX_PATH] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, kProgramFilesValue, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS)
    return std::string();
  return value;
}

bool WriteProgramFiles(const std::string& folder) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  LONG set = RegSetValueExA(key, kProgramFilesValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
  return set == ERROR_SUCCESS;
}

// Fills the drive with one file until about `left` bytes of it are free.
bool FillDrive(const std::string& path, uint64_t left) {
  ULARGE_INTEGER free{};
  if (!GetDiskFreeSpaceExA(path.substr(0, 3).c_str(), &free, nullptr, nullptr) || free.QuadPart <= left) return false;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string block(64 * 1024, 'f');
  uint64_t toWrite = free.QuadPart - left;
  bool ok = true;
  // Bounded by the drive's size: each round writes a block or ends.
  while (ok && toWrite > 0) {
    DWORD piece = static_cast<DWORD>(toWrite < block.size() ? toWrite : block.size());
    DWORD written = 0;
    ok = WriteFile(file, block.data(), piece, &written, nullptr) && written == piece;
    toWrite -= piece;
  }
  CloseHandle(file);
  return ok;
}

class LauncherDisk : public LauncherSiteTest {
 protected:
  void SetUp() override {
    drive_ = FindSmallDrive();
    if (!drive_.Available()) GTEST_SKIP() << drive_.why;
    LauncherSiteTest::SetUp();
    programFiles_ = ReadProgramFiles();
    ASSERT_FALSE(programFiles_.empty());
    ASSERT_TRUE(WriteProgramFiles(drive_.root + "Program Files"));
    folder_ = drive_.root + "Download\\Quenthera\\";
    filler_ = drive_.root + "filler.bin";
    content_ = RandomBytes(kFileSize, 11);
    PublishFiles(cdn_, {{"client.pak", content_}});
  }
  void TearDown() override {
    if (!drive_.Available()) return;
    LauncherSiteTest::TearDown();
    WriteProgramFiles(programFiles_);
    FindSmallDrive();  // empties it for the next user
  }

  static constexpr size_t kFileSize = 3 * 1024 * 1024;
  SmallDrive drive_;
  std::string programFiles_;
  std::string folder_;
  std::string filler_;
  std::string content_;
};

TEST_F(LauncherDisk, TooLittleRoomAsksToRetryOrCancelAndRetryGoesOnOnceThereIsRoom) {
  const struct {
    const char* name;
    bool makeRoom;  // free the drive and answer Retry, or answer Cancel
  } cases[] = {{"cancel", false}, {"retry after making room", true}};
  // While the Program Files the registry names is missing, the folder stays on the
  // Windows drive instead of losing its drive.
  StartReady();
  EXPECT_EQ(kDownloadFolder, launcher_->Label(IDC_FOLDER_TEXT));
  launcher_->Kill();
  ASSERT_TRUE(CreateDirectoryA((drive_.root + "Program Files").c_str(), nullptr));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FillDrive(filler_, 512 * 1024));
    StartReady();
    ASSERT_EQ(folder_, launcher_->Label(IDC_FOLDER_TEXT)) << "the folder follows the drive of Program Files";
    launcher_->Press(IDC_START);
    const std::string prompt = "해당 디스크(" + folder_ + ")의 공간이 부족(";
    std::string text = launcher_->Answer(c.makeRoom ? IDRETRY : IDCANCEL);
    EXPECT_EQ(0u, text.find(prompt)) << text;
    if (!c.makeRoom) {
      EXPECT_TRUE(WaitIdle()) << "Cancel returns to Ready";
      EXPECT_FALSE(launcher_->IsEnabled(IDC_RUN));
    } else {
      // Still no room: the question comes again, until the room is there.
      text = launcher_->Answer(IDRETRY);
      EXPECT_EQ(0u, text.find(prompt)) << text;
      ASSERT_TRUE(DeleteFileA(filler_.c_str()));
      // A question the download itself raised while the first one was open may follow.
      HWND again = launcher_->WaitBox(3000);
      if (again) launcher_->Answer(IDRETRY);
      ASSERT_TRUE(WaitCompleted()) << "the download goes on once there is room";
      EXPECT_EQ(content_, FileText(folder_ + "client.pak"));
    }
    launcher_->Kill();
    DeleteFileA(filler_.c_str());
    DeleteFileA((folder_ + "client.pak").c_str());
  }
}

}  // namespace
