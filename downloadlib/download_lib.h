// The download library's call interface. Every call is made on the thread that owns
// the notification window; everything that happens later is announced by posting
// WM_DOWNLOADLIB_EVENT (wParam = event code, lParam = job handle or 0), after which
// the window fetches the details with the getter named for that event.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr UINT WM_DOWNLOADLIB_EVENT = 0x2B10;

// Result codes of the calls.
constexpr int DL_OK = 512;
constexpr int DL_ERR_NO_URL = 513;
constexpr int DL_ERR_NO_FOLDER = 514;
constexpr int DL_ERR_ALREADY_QUEUED = 515;
constexpr int DL_ERR_NOT_QUEUED = 516;
constexpr int DL_FAIL = 517;
constexpr int DL_ERR_ALREADY_STARTED = 518;

// Job status codes (JobStatus::code).
constexpr int JOB_STATUS_DISK_SHORT = 513;
constexpr int JOB_STATUS_NETWORK_DOWN = 515;
constexpr int JOB_STATUS_NETWORK_BACK = 516;
constexpr int JOB_STATUS_FAILED = 517;
constexpr int JOB_STATUS_ENGINE_GAVE_UP = 518;

// Event codes (wParam of WM_DOWNLOADLIB_EVENT).
constexpr int EV_JOB_SIZE = 513;
constexpr int EV_JOB_PROGRESS = 514;
constexpr int EV_FILE_DONE = 515;
constexpr int EV_JOB_DONE = 516;
constexpr int EV_JOB_STATUS = 517;
constexpr int EV_ENGINE_FILE_BEGIN = 518;
constexpr int EV_ENGINE_FILE_PROGRESS = 519;
constexpr int EV_ENGINE_READY = 520;
constexpr int EV_ENGINE_FAILED = 521;
constexpr int EV_DATA_DONE = 522;
constexpr int EV_DATA_FAILED = 523;
constexpr int EV_RESUME_QUERY = 524;
constexpr int EV_CHECK_DONE = 525;
constexpr int EV_CHECK_FAILED = 526;
constexpr int EV_ENGINE_PATH_DENIED = 527;
constexpr int EV_DOWNLOAD_PATH_DENIED = 528;

// Opaque name of a job; 0 is no job. Handles are never reused within a process, so
// a stale or made-up handle simply is not found.
using JobHandle = uint32_t;

constexpr int kProgressNameChars = 66;
constexpr int kFileDoneTextChars = 1024;

struct JobProgress {
  int64_t totalBytes;
  int64_t bytesDone;
  int32_t fileCount;
  int32_t fileIndex;  // files already completed
  int32_t speed;      // bytes per second
  int64_t sampleClock;
  int64_t remainingSeconds;
  int32_t percent;
  int64_t fileSize;
  int64_t fileBytesDone;
  int64_t fileSpeed;
  int64_t fileRemainingSeconds;
  int32_t filePercent;
  char fileName[kProgressNameChars];
};

struct JobSizeInfo {
  int32_t fileCount;
  int64_t totalBytes;
};

struct JobResult {
  int32_t fileCount;
  int32_t filesCompleted;
};

struct FileDoneEntry {
  int32_t fileCount;
  int32_t sequence;  // 1, 2, 3 ... within the job
  char text[kFileDoneTextChars];  // "<URL>,<local path>"
};

struct JobStatus {
  int32_t code;
  char* text;  // caller's buffer of GetJobStatusLength bytes, or null
};

struct DataBuffer {
  unsigned char* bytes;  // allocated with new[]; the caller owns it
  int64_t size;
};

int StartDownloadLib(HWND window);
void StopDownloadLib();

// Downloads a URL into memory; EV_DATA_DONE or EV_DATA_FAILED follows (nothing for an
// empty URL). GetDownloadedData copies the last completed body into new[] memory.
int DownloadData(const char* url);
int GetDownloadedData(DataBuffer* out);
// The remote size check of the file list: one URL (list) per file, then run it once;
// EV_CHECK_DONE or EV_CHECK_FAILED follows, and the total is read afterwards.
int AddFileCheckUrl(const char* url);
int RunFileCheck();
int GetFileCheckTotal(int64_t* total);

int SetClientName(const char* name);
int CreateJob(JobHandle* job, const char* name);
int AddJobFile(JobHandle job, const char* url, const char* folder);
int SetJobEngineFlag(JobHandle job);
int StartJob(JobHandle job, int highSpeed);
int StopJob(JobHandle job, int highSpeed);
int RemoveJob(JobHandle job);
int GetJobProgress(JobHandle job, JobProgress* out);
int GetJobSizeInfo(JobHandle job, JobSizeInfo* out);
int GetJobResult(JobHandle job, JobResult* out);
int PopCompletedFile(JobHandle job, FileDoneEntry* out);
int GetJobStatusLength(JobHandle job, int* length);
int PopJobStatus(JobHandle job, JobStatus* out);
int GetJobRemainingBytes(JobHandle job, int64_t* remaining);
int AnswerResume(JobHandle job, int answer);
