// Listener interfaces the job manager implements. Each call arrives on the worker
// thread with the library lock held, except where a slot says otherwise. No call
// deletes its caller, except FallBackToDirect (see there).
#pragma once
#include <cstdint>

class CJob;

// Events of the downloaders and of the engine launcher.
class IJobDownloadEventListener {
 public:
  virtual void OnEngineFileBegin(const char* url, int64_t size) = 0;
  virtual void OnEngineFileProgress(int64_t bytesReceived) = 0;
  // May arrive on the engine-start thread: only posts.
  virtual void OnEngineReady() = 0;
  // May arrive on the engine-start thread: only posts.
  virtual void OnEngineFailed() = 0;
  // Takes the lock itself: the engine downloader is deleted and every running job
  // goes to the direct downloader. The engine downloader raises it as its last act.
  virtual void FallBackToDirect() = 0;
  // Takes the lock itself.
  virtual void MoveJobToDirect(CJob* job) = 0;
  // kind 1: the engine's folder; kind 2: a job's download folder.
  virtual void OnPathDenied(int kind) = 0;

 protected:
  ~IJobDownloadEventListener() = default;
};

// Events of the in-memory download. The owner only posts: the session, which keeps the
// body for GetDownloadedData, lives on.
class IDataDownloadSessionEventListener {
 public:
  virtual void OnDataDone(const unsigned char* bytes, int64_t size) = 0;
  virtual void OnDataFailed(int code) = 0;

 protected:
  ~IDataDownloadSessionEventListener() = default;
};

constexpr int PATH_DENIED_ENGINE = 1;
constexpr int PATH_DENIED_DOWNLOAD = 2;
