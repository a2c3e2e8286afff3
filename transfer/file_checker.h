// CFileChecker learns the total size of the file list's files before any job exists:
// one CCheckFile probe per file (a plain GET of the first mirror, never reading the
// body), at most five at a time, at most three requests each. The library keeps one
// checker for its lifetime; its total also answers the remaining bytes while no job
// has progress.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netcore/http_client_layer.h"
#include "netcore/smart_ptr.h"
#include "transfer/session_file_entry.h"

// Events of the checker as a whole, to its owner (the job manager), with the library
// lock held: on the worker thread, or on the caller's thread inside Run when the list is
// empty. Each is the checker's last act in a run; the owner may delete it inside.
class IFileCheckerEventListener {
 public:
  virtual void OnCheckDone(int64_t total) = 0;
  virtual void OnCheckFailed(const char* url) = 0;
  virtual void OnCheckAborted() = 0;
  virtual ~IFileCheckerEventListener() = default;
};

// The probe's owner, the checker, with the network lock held. Each call is the probe's
// last act: the checker may delete the probe inside it.
class ICheckFileEventListener {
 public:
  virtual void OnProbeSize(int index, int64_t size) = 0;
  virtual void OnProbeFailed(int index, const char* url) = 0;
  virtual void OnProbeAborted(int index) = 0;

 protected:
  ~ICheckFileEventListener() = default;
};

class CCheckFile : public nwCHttpClientExEventListener {
 public:
  CCheckFile(ICheckFileEventListener* listener, int index, const std::string& url)
      : listener_(listener), index_(index) {
    attempts_.Load(url);
  }
  ~CCheckFile();
  CCheckFile(const CCheckFile&) = delete;
  CCheckFile& operator=(const CCheckFile&) = delete;

  // Sends a request to the URL.
  void StartProbe();

  void OnHeaders(int) override;
  void OnClosed(int) override;
  void OnConnectFailed(int) override;
  void OnTimeout(int) override;
  void OnHostUnreachable(int) override;

 private:
  // After a request that brought no size: the next one, or the probe's failure once
  // three were sent.
  void Retry();

  ICheckFileEventListener* listener_;
  int index_;
  CMirrorAttempts attempts_;  // one URL: the list's first mirror
  vmSmartPtr connection_;
};

// Where the check stands: URLs are collected until Run; a run ends done, failed or
// aborted, with the list emptied, and a new URL starts collecting again.
enum FileCheckState { FC_COLLECTING, FC_RUNNING, FC_DONE, FC_FAILED, FC_ABORTED };

class CFileChecker : public ICheckFileEventListener {
 public:
  static constexpr int kMaxActiveProbes = 5;

  explicit CFileChecker(IFileCheckerEventListener* listener) : listener_(listener) {}
  ~CFileChecker();
  CFileChecker(const CFileChecker&) = delete;
  CFileChecker& operator=(const CFileChecker&) = delete;

  // Adds the first mirror of a URL list; nothing is sent yet. Answers 512.
  int AddUrl(const char* urls);
  // Starts the probes (a fresh total for every run); the outcome comes through the listener.
  void Run();
  // Deletes every probe; the total stays.
  void Reset();
  int64_t Total() const { return total_; }
  int ProbeCount() const { return static_cast<int>(probes_.size()); }
  int Active() const { return active_; }

  void OnProbeSize(int index, int64_t size) override;
  void OnProbeFailed(int index, const char* url) override;
  void OnProbeAborted(int index) override;

 private:
  void StartNext();
  // The one place the state changes.
  void EnterState(FileCheckState next);
  // The run ends: every probe goes, then the owner hears of it.
  void Finish(FileCheckState outcome, const char* url);

  std::vector<std::unique_ptr<CCheckFile>> probes_;
  int64_t total_ = 0;
  int started_ = 0;
  int active_ = 0;
  int finished_ = 0;
  FileCheckState state_ = FC_COLLECTING;
  IFileCheckerEventListener* listener_;
};
