// What the launcher tests serve to the test builds of Brumar.exe, whose CDN, update
// server and agent server sit on fixed loopback ports, and where the launcher puts
// what it fetched.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/launcher/launcher_driver.h"
#include "tests/support/file_site.h"
#include "tests/support/scripted_server.h"

constexpr char kListPath[] = "/QNOnline/kr/Live/FullClient/filelist.txt";
constexpr char kSkinPath[] = "/QNOnline/kr/Live/FullClient/skin_img.quenthera.kr.zip";
constexpr char kDownloadFolder[] = "C:\\Download\\Quenthera\\";

std::string Ok(const std::string& body);
std::string Headers(size_t length);
extern const std::string kNotFound;

// The URL of a file in the CDN's folder.
std::string FileUrl(const std::string& name);
// A test skin package the build made (launcher_fixtures).
std::string SkinPackage(const char* package = "skin.zip");
// Empties the default download folder (and removes a file standing in its place).
void RemoveDownloads();

// The CDN as a web site: the file list naming urls (CR LF lines) and the skin package.
void PublishList(FileSite& cdn, const std::vector<std::string>& urls);
// The same, for files (name, content) served from the CDN's folder.
void PublishFiles(FileSite& cdn, const std::vector<std::pair<std::string, std::string>>& files);

// A test build of Brumar.exe against web sites on the CDN and update ports: the update
// server knows no engine (jobs go the direct way) unless a test publishes one, and the
// agent server takes reports without answering.
class LauncherSiteTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the launcher of the build and waits for its ready window.
  void StartReady(const char* build = kTestBuild);
  // Waits until the window is Ready again after a job: Start on, Stop off.
  bool WaitIdle();
  // Waits until the download completed: Run on.
  bool WaitCompleted();

  FileSite cdn_{QZT_TEST_CDN_PORT};
  FileSite update_{QZT_TEST_UPDATE_PORT};
  ScriptedServer agent_{SOMAXCONN, QZT_TEST_AGENT_PORT};
  std::unique_ptr<LauncherDriver> launcher_;
};
