// A downloader of the tests' own on the job manager's frame: it records what the
// frame asks of it and lets tests drive the job notifications.
#pragma once
#include <vector>

#include "downloadlib/job_downloader.h"
#include "downloadlib/job_manager.h"

class TestDownloader : public CJobDownloader {
 public:
  explicit TestDownloader(CJobManager* owner, const char* role) : CJobDownloader(owner), role(role) {}
  ~TestDownloader() override;

  int StartDownload(CJob* job) override;
  void StopDownload(CJob* job) override;
  void CheckNetwork(CJob* job) override { CheckNetworkConnection(job); }
  int AnswerResume(CJob* job, int answer, int flag) override;

  const char* role;
  std::vector<CJob*> started;
  std::vector<CJob*> stopped;
  std::vector<int> answers;
  int startResult = DL_OK;
};

// Installs a factory creating TestDownloaders (direct, and engine when withEngine)
// for the next StartDownloadLib; the destructor restores the production factory.
class TestDownloaderScope {
 public:
  explicit TestDownloaderScope(bool withEngine);
  ~TestDownloaderScope();

  static TestDownloader* Direct();
  static TestDownloader* Engine();  // null once deleted by a fall-back
};
