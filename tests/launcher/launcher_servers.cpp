/*
 * Fake-server helpers and the shared fixture for the launcher tests. Raw HTTP/1.1 responses carry
 * only a Content-Length header. Publishing puts the file bodies on the CDN, then the list of their
 * URLs and the skin package. LauncherSiteTest clears the download folder before and after each
 * test, and kills the launcher before that cleanup.
 */
#include "tests/launcher/launcher_servers.h"

#include <windows.h>

#include "launcher/resource.h"
#include "tests/transfer/test_files.h"

namespace {

constexpr char kCdnFolder[] = "/QNOnline/kr/Live/FullClient/";

}  // namespace

std::string Ok(const std::string& body) { return Headers(body.size()) + body; }

std::string Headers(size_t length) {
  // A 5-byte body gives "Content-Length: 5" and then the blank line that ends the headers.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

std::string FileUrl(const std::string& name) {
  return "http://127.0.0.1:" + std::to_string(QZT_TEST_CDN_PORT) + kCdnFolder + name;
}

std::string SkinPackage(const char* package) {
  return FileText(TestProgramFolder() + "launcher_fixtures\\" + package);
}

void RemoveDownloads() {
  const std::string folder = kDownloadFolder;
  for (const std::string& name : ListFiles(folder)) {
    // Clears the attributes first so that read-only files can be deleted too.
    SetFileAttributesA((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA((folder + name).c_str());
  }
  // A file that holds the folder's own name is removed.
  DWORD attributes = GetFileAttributesA("C:\\Download\\Quenthera");
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    DeleteFileA("C:\\Download\\Quenthera");
}

void PublishList(FileSite& cdn, const std::vector<std::string>& urls) {
  std::string list;
  // Every URL ends with CRLF; the skin package is published again with each list.
  for (const std::string& url : urls) list += url + "\r\n";
  cdn.Put(kListPath, {list});
  cdn.Put(kSkinPath, {SkinPackage()});
}

void PublishFiles(FileSite& cdn, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::string> urls;
  for (const auto& file : files) {
    cdn.Put(kCdnFolder + file.first, {file.second});
    urls.push_back(FileUrl(file.first));
  }
  PublishList(cdn, urls);
}

void LauncherSiteTest::SetUp() { RemoveDownloads(); }

void LauncherSiteTest::TearDown() {
  if (launcher_) launcher_->Kill();
  RemoveDownloads();
}

void LauncherSiteTest::StartReady(const char* build) {
  // Replacing the pointer destroys the previous driver, whose destructor kills its process.
  launcher_.reset(new LauncherDriver(build));
  ASSERT_TRUE(launcher_->Start());
  ASSERT_TRUE(launcher_->WaitReady()) << "the skinned window did not come up";
}

bool LauncherSiteTest::WaitIdle() {
  // Idle means Start is enabled and Stop is disabled.
  return WaitFor([&] { return launcher_->IsEnabled(IDC_START) && !launcher_->IsEnabled(IDC_STOP); }, kLauncherWaitMs);
}

bool LauncherSiteTest::WaitCompleted() {
  // Completion is judged only by the Run button being enabled.
  return WaitFor([&] { return launcher_->IsEnabled(IDC_RUN); }, kLauncherWaitMs);
}
