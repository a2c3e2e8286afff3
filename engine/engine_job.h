// One job of the client: its files fetched into their folders, with the messages the
// client expects (accepted, progress at least once a second, one completion per file,
// the finish; the resume question, disk and network notices).
//
// The job runs on a thread of its own, which learns every file's size from the server,
// settles what can be resumed, and then lets its workers (one connection each) fetch
// the pieces: in high-speed mode large files are cut into segments fetched in
// parallel, small files go several at a time; in normal mode one connection fetches
// one file after the other at the normal rate. Data goes straight from a large read to
// its place in the file; memory stays bounded by the workers' buffers.
//
// Cancel, AnswerResume and Finished may be called from the server's thread at any time.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/byte_ranges.h"
#include "engine/engine_config.h"
#include "engine/job_files.h"
#include "engine/resume_journal.h"

class CClientLink;
class CHttpConnection;
struct HttpHead;

enum EngineJobMode : uint32_t { JOB_MODE_NORMAL = 1, JOB_MODE_HIGH_SPEED = 2 };

class CEngineJob {
 public:
  CEngineJob(const EngineConfig& config, CClientLink* link, uint32_t generation, uint32_t jobId, uint32_t engineJobId,
             uint32_t mode, std::vector<EngineJobFile> files);
  ~CEngineJob();  // cancels and joins
  CEngineJob(const CEngineJob&) = delete;
  CEngineJob& operator=(const CEngineJob&) = delete;

  void Start();
  // Stops every transfer at once; what is on disk stays, with its journal.
  void Cancel();
  // The client's answer to the resume question: 1 resume, 0 start over.
  void AnswerResume(uint8_t answer);
  bool Finished() const { return finished_; }

  uint32_t JobId() const { return jobId_; }
  uint32_t EngineJobId() const { return engineJobId_; }

 private:
  enum FileState { FILE_WAITING, FILE_ACTIVE, FILE_DONE, FILE_FAILED };

  struct File {
    EngineJobFile target;
    // Learned from the server.
    int64_t size = -1;
    std::string etag;
    std::string lastModified;
    bool ranges = true;
    // Settled before the transfer: what is on disk already, and whether the old data goes.
    CRangeSet done;
    bool startOver = false;
    bool complete = false;  // whole on disk already, from an earlier run
    bool resumable = false;  // partial data of an earlier run
    // The transfer.
    std::atomic<FileState> state{FILE_WAITING};
    HANDLE handle = INVALID_HANDLE_VALUE;
    int piecesLeft = 0;
    std::atomic<bool> restart{false};  // the server's file changed: learn it again, start over
    int restarts = 0;
    std::atomic<int64_t> bytes{0};  // on disk, running pieces included
    int64_t bytesAtTick = 0;
  };

  struct Piece {
    size_t file;
    int64_t start;
    int64_t end;
    size_t mirror;  // tried first
    std::atomic<int64_t> written{0};
    bool running = false;
  };

  void Run();
  void ProbeAll();
  bool Probe(CHttpConnection& connection, File& file);
  bool Fetch(CHttpConnection& connection, std::string url, int64_t first, int64_t last, HttpHead* head);
  void SettleResume();
  bool AskResume();
  bool CheckFreeSpace();
  void RunPass();
  // Runs `count` copies of work on threads of their own while this thread keeps the
  // client informed.
  void RunThreads(size_t count, const std::function<void()>& work);
  void BuildPieces();
  void Work();
  Piece* TakePiece();
  bool Activate(File& file);
  void RunPiece(CHttpConnection& connection, Piece& piece);
  // Reads a piece's body into the file; answers whether the piece is whole.
  bool ReceiveBody(CHttpConnection& connection, Piece& piece, File& file, int64_t bodyLength);
  void FinishPiece(Piece& piece);
  void CompleteFile(size_t index);
  void FailFile(File& file, const std::string& why);
  void ResetFile(File& file);
  void Tick(bool force);
  void SendProgress();
  void FlushJournals();
  // The ranges whole on disk, running pieces' received parts included. Under the lock.
  ResumeJournal JournalOf(const File& file) const;
  void StoreJournal(File& file, const ResumeJournal& journal);
  void NoteReached(bool reached);
  bool Pause(uint32_t ms);
  uint32_t TakeBudget(uint32_t wanted);
  void SendFinished();
  bool Send(uint16_t command, const std::vector<uint8_t>& payload);

  const EngineConfig config_;
  CClientLink* link_;
  const uint32_t generation_;
  const uint32_t jobId_;
  const uint32_t engineJobId_;
  const uint32_t mode_;
  uint32_t workers_;
  std::vector<std::unique_ptr<File>> files_;
  std::vector<std::unique_ptr<Piece>> pieces_;
  size_t nextPiece_ = 0;

  mutable std::mutex mutex_;  // files' states and ranges, pieces, connections
  std::mutex journalMutex_;  // a journal written never races the file's completion
  std::vector<CHttpConnection*> connections_;
  HANDLE cancelEvent_;
  HANDLE workersDone_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> diskFull_{false};
  std::thread thread_;

  // The resume question.
  std::condition_variable answered_;
  int answer_ = -1;

  // Progress and the network's state.
  std::atomic<int64_t> received_{0};
  int64_t receivedAtTick_ = 0;
  ULONGLONG lastProgress_ = 0;
  ULONGLONG acceptedAt_ = 0;  // the job's clock starts at its acceptance
  // When the requests began to fail with no answer since; 0 while servers answer.
  std::atomic<ULONGLONG> failingSince_{0};
  bool networkBad_ = false;
  std::atomic<uint32_t> completed_{0};
  bool accepted_ = false;  // progress only follows the acceptance

  // Normal mode's budget: bytes left in the current second.
  std::mutex budgetMutex_;
  ULONGLONG budgetSecond_ = 0;
  uint32_t budgetLeft_ = 0;
};
