/*
 * Builds TestDownloaders through a factory that TestDownloaderScope installs. The file-level
 * pointers hold the latest direct and engine instances for Direct and Engine, and each destructor
 * clears only its own pointer. No engine downloader is created unless the scope asked for one.
 */
#include "tests/downloadlib/test_downloader.h"

namespace {

TestDownloader* g_direct = nullptr;
TestDownloader* g_engine = nullptr;
bool g_withEngine = false;

CJobDownloader* CreateDirect(CJobManager* owner) { return g_direct = new TestDownloader(owner, "direct"); }

CJobDownloader* CreateEngine(CJobManager* owner) {
  // Without an engine, null is returned and g_engine is left unset.
  return g_withEngine ? (g_engine = new TestDownloader(owner, "engine")) : nullptr;
}

const CJobManager::DownloaderFactory kFactory = {CreateDirect, CreateEngine};

}  // namespace

TestDownloader::~TestDownloader() {
  // Comparing with this keeps the deletion of an older instance from clearing a newer one's
  // pointer.
  if (g_direct == this) g_direct = nullptr;
  if (g_engine == this) g_engine = nullptr;
}

int TestDownloader::StartDownload(CJob* job) {
  started.push_back(job);
  // Tests set startResult to make a start report failure; the job is recorded either way.
  return startResult;
}

void TestDownloader::StopDownload(CJob* job) { stopped.push_back(job); }

int TestDownloader::AnswerResume(CJob* job, int answer, int flag) {
  answers.push_back(answer);
  return DL_OK;
}

TestDownloaderScope::TestDownloaderScope(bool withEngine) {
  g_withEngine = withEngine;
  // kFactory lives for the whole program, so the pointer handed over stays valid after the scope
  // ends.
  CJobManager::SetDownloaderFactory(&kFactory);
}

TestDownloaderScope::~TestDownloaderScope() { CJobManager::SetDownloaderFactory(nullptr); }

TestDownloader* TestDownloaderScope::Direct() { return g_direct; }

TestDownloader* TestDownloaderScope::Engine() { return g_engine; }
