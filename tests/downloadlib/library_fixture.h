// Starts the library on a hidden test window with TestDownloaders behind it.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "downloadlib/download_lib.h"
#include "downloadlib/download_lib_thread.h"
#include "downloadlib/job.h"
#include "downloadlib/job_manager.h"
#include "netcore/cp_mutex.h"
#include "tests/downloadlib/test_downloader.h"
#include "tests/support/event_window.h"

class LibraryTest : public ::testing::Test {
 protected:
  explicit LibraryTest(bool withEngine = false) : downloaders_(withEngine) {}

  void SetUp() override { ASSERT_EQ(DL_OK, StartDownloadLib(window_.Handle())); }
  void TearDown() override {
    StopDownloadLib();
    CJobDownloader::SetNetworkProbe(nullptr);
  }

  static CJobManager* Manager() { return CDownloadLibThread::Instance()->JobManager(); }
  static cpCMutex* LibLock() { return Manager()->Lock(); }
  static CJob* Job(JobHandle h) { return Manager()->FindJob(h); }

  // A fresh folder under the temporary folder, ending in "\".
  static std::string TempFolder(const std::string& leaf) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    return std::string(base) + "qzt-tests-" + std::to_string(GetCurrentProcessId()) + "\\" + leaf + "\\";
  }

  // A job with the given files (URLs) in one fresh folder.
  JobHandle NewJob(std::initializer_list<const char*> urls, const char* leaf = "job") {
    JobHandle h = 0;
    EXPECT_EQ(DL_OK, CreateJob(&h, "test job"));
    for (const char* url : urls) EXPECT_EQ(DL_OK, AddJobFile(h, url, TempFolder(leaf).c_str()));
    return h;
  }

  TestDownloaderScope downloaders_;
  EventWindow window_;
};
