/*
 * Runs one download job on its own thread. Each file is first probed with a one-byte request for
 * its size and validators. Resume is then settled from journals or partial files, asking the
 * client when there is old data, and free space is checked. The missing bytes are cut into pieces
 * that worker threads fetch over their own HTTP connections and write at their file offsets. Files
 * whose server copy changes are reset and fetched again, for at most kMaxRestarts extra passes.
 * Shared file and piece state is guarded by mutex_, and journal writes by journalMutex_, which is
 * always taken before mutex_. While workers run, the job thread ticks progress and network
 * signals.
 */
#include "engine/engine_job.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "transfer/folders.h"
#include "engine/client_link.h"
#include "engine/engine_log.h"
#include "engine/http_fetch.h"
#include "engine/journal_file.h"
#include "netcore/engine_peer_messages.h"

namespace {

// Allocated once per ReceiveBody call.
constexpr int kBufferSize = 256 * 1024;
constexpr int kMaxRedirects = 5;
// A file may be reset twice; the third change fails it, giving at most three passes.
constexpr int kMaxRestarts = 2;
constexpr uint32_t kTickMs = 200;
constexpr uint32_t kProgressMs = 1000;

// Answers -1 when the file is absent or cannot be queried.
int64_t LengthOnDisk(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

bool IsDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

}  // namespace

// Any mode other than high speed becomes normal, which uses one worker. The cancel event is
// manual-reset so that, once set, it wakes every later Pause. workersDone_ is auto-reset so each
// RunThreads call waits for its own signal.
CEngineJob::CEngineJob(const EngineConfig& config, CClientLink* link, uint32_t generation, uint32_t jobId,
                       uint32_t engineJobId, uint32_t mode, std::vector<EngineJobFile> files)
    : config_(config),
      link_(link),
      generation_(generation),
      jobId_(jobId),
      engineJobId_(engineJobId),
      mode_(mode == JOB_MODE_HIGH_SPEED ? JOB_MODE_HIGH_SPEED : JOB_MODE_NORMAL),
      workers_(mode_ == JOB_MODE_HIGH_SPEED ? config.connections : 1),
      cancelEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      workersDone_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
  for (EngineJobFile& target : files) {
    files_.push_back(std::make_unique<File>());
    files_.back()->target = std::move(target);
  }
}

CEngineJob::~CEngineJob() {
  // Cancels first so that Run returns quickly and the join does not wait for a whole transfer.
  Cancel();
  if (thread_.joinable()) thread_.join();
  CloseHandle(cancelEvent_);
  CloseHandle(workersDone_);
}

void CEngineJob::Start() { thread_ = std::thread([this] { Run(); }); }

// Repeated calls do nothing. Aborting under mutex_ means no worker can remove its connection from
// connections_ meanwhile. The notify wakes AskResume.
void CEngineJob::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) return;
  cancelled_ = true;
  SetEvent(cancelEvent_);
  for (CHttpConnection* c : connections_) c->Abort();
  answered_.notify_all();
}

void CEngineJob::AnswerResume(uint8_t answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Anything other than 1 counts as "start over". AskResume keeps waiting while answer_ is below
  // zero.
  answer_ = answer == 1 ? 1 : 0;
  answered_.notify_all();
}

bool CEngineJob::Send(uint16_t command, const std::vector<uint8_t>& payload) {
  // Every message carries the generation of the client that created the job, so a client that has
  // since changed never receives it.
  return link_->Send(generation_, command, payload);
}

void CEngineJob::Run() {
  EngineLog("job " + std::to_string(engineJobId_) + " (client job " + std::to_string(jobId_) + "): " +
            std::to_string(files_.size()) + " files, mode " + std::to_string(mode_));
  lastProgress_ = GetTickCount64();
  // Probing comes before the acceptance so the total size can be reported; unknown sizes (-1)
  // count as 0.
  ProbeAll();
  int64_t total = 0;
  for (auto& f : files_) total += std::max<int64_t>(0, f->size);
  Send(ENGINE_JOB_ACCEPTED, nwEncodeJobAccepted({jobId_, engineJobId_, static_cast<uint32_t>(files_.size()), total}));
  // Tick sends no progress until this is set.
  accepted_ = true;
  acceptedAt_ = GetTickCount64();
  SettleResume();
  // On failure, CheckFreeSpace has already sent the job error, so no finished message follows.
  if (!cancelled_ && !CheckFreeSpace()) {
    finished_ = true;
    return;
  }
  // Files found whole on disk are reported before any transfer starts.
  for (size_t i = 0; i < files_.size() && !cancelled_; ++i)
    if (files_[i]->complete) CompleteFile(i);
  // A pass fetches pieces. Files that asked for a restart during it are reset and probed again.
  // For example, a file changing in passes 0, 1 and 2 reaches restarts 3, which exceeds 2, and it
  // fails.
  for (int pass = 0; pass <= kMaxRestarts && !cancelled_; ++pass) {
    RunPass();
    bool again = false;
    for (auto& f : files_) {
      if (!f->restart || f->state == FILE_FAILED) continue;
      if (++f->restarts > kMaxRestarts) {
        FailFile(*f, "the server's file keeps changing");
        continue;
      }
      ResetFile(*f);
      again = true;
    }
    if (!again) break;
    // Only reset files, whose size is back to -1, are probed.
    ProbeAll();
  }
  // Journals of files still active, after a failure or a cancel, are written before their handles
  // close.
  FlushJournals();
  for (auto& f : files_) {
    if (f->handle != INVALID_HANDLE_VALUE) CloseHandle(f->handle);
    f->handle = INVALID_HANDLE_VALUE;
  }
  SendFinished();
  finished_ = true;
}

// A full disk is a job the engine cannot take on: the client hears so, and no
// fall-back to another way of downloading that would meet the same disk.
void CEngineJob::SendFinished() {
  uint32_t failed = 0;
  // failed is a 0/1 flag: 1 when any file is not done.
  for (auto& f : files_) failed |= f->state != FILE_DONE;
  EngineLog("job " + std::to_string(engineJobId_) + (cancelled_ ? " cancelled" : failed ? " failed" : " done") + ": " +
            std::to_string(completed_) + " of " + std::to_string(files_.size()) + " files");
  // A full disk replaces the finished message with a job error.
  if (diskFull_ && !cancelled_) {
    Send(ENGINE_NOTICE, nwEncodeJobNotice({engineJobId_, 1, "not enough disk space"}));
    Send(ENGINE_JOB_ERROR, nwEncodeJobError({jobId_, "not enough disk space"}));
    return;
  }
  Send(ENGINE_JOB_FINISHED, nwEncodeJobFinished({engineJobId_, completed_, failed}));
}

// --- Learning the files -------------------------------------------------------------

void CEngineJob::ProbeAll() {
  std::vector<size_t> todo;
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i]->state == FILE_WAITING && files_[i]->size < 0) todo.push_back(i);
  // Threads share one atomic index, so each file is probed by exactly one thread.
  std::atomic<size_t> next{0};
  // With no files to probe, no threads start and RunThreads returns at once.
  RunThreads(std::min<size_t>(workers_, todo.size()), [&] {
    CHttpConnection connection(config_.connectMs, config_.stallMs);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Cancelled is checked under the same lock Cancel holds, so a connection registered after
      // Cancel cannot miss the abort.
      if (cancelled_) return;
      connections_.push_back(&connection);
    }
    for (size_t at; !cancelled_ && (at = next++) < todo.size();) Probe(connection, *files_[todo[at]]);
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry is removed before the connection is destroyed, so Cancel never aborts a dead
    // object.
    connections_.erase(std::find(connections_.begin(), connections_.end(), &connection));
  });
}

// One byte is asked for: the answer tells the size, the validators and whether the
// server honours ranges.
bool CEngineJob::Probe(CHttpConnection& connection, File& file) {
  const std::vector<std::string>& mirrors = file.target.mirrors;
  // Attempts rotate through the mirrors; 3 tries with 2 mirrors gives 6 attempts, alternating.
  // With no mirrors there are no attempts, and the modulo below is never reached.
  uint32_t tries = config_.triesPerMirror * static_cast<uint32_t>(mirrors.size());
  for (uint32_t attempt = 0; attempt < tries && !cancelled_; ++attempt) {
    // The pause comes between attempts, not before the first, and ends the probe on cancel.
    if (attempt && !Pause(config_.retryPauseMs)) return false;
    HttpHead head;
    // The range 0-0 asks for the first byte only.
    if (!Fetch(connection, mirrors[attempt % mirrors.size()], 0, 0, &head)) continue;
    // A 206 with a total means the server honours ranges.
    if (head.status == 206 && head.range.total >= 0) {
      file.size = head.range.total;
      file.ranges = true;
    } else if (head.status == 200 && head.contentLength >= 0) {
      file.size = head.contentLength;
      file.ranges = false;
    } else if (head.status == 416 && head.range.total >= 0) {
      file.size = head.range.total;
      file.ranges = true;
    } else {
      EngineLog("probe of " + file.target.name + ": status " + std::to_string(head.status));
      connection.Close();
      continue;
    }
    file.etag = head.etag;
    file.lastModified = head.lastModified;
    // A short answer is read to its end so that the connection can carry the next request.
    uint8_t drain[4096];
    // A 200's body is the whole file, so it is never drained. Other bodies are drained only when
    // their length is known and at most 4096 bytes; otherwise the connection is closed.
    bool clean = head.status != 200 && head.contentLength >= 0 && head.contentLength <= static_cast<int64_t>(sizeof drain);
    while (clean && !connection.BodyDone()) clean = connection.ReadBody(drain, sizeof drain) > 0;
    if (!clean) connection.Close();
    return true;
  }
  return false;
}

// One request with its redirects followed; false when no answer came.
bool CEngineJob::Fetch(CHttpConnection& connection, std::string url, int64_t first, int64_t last, HttpHead* head) {
  // At most kMaxRedirects + 1 requests: the first and five redirects.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    nwParsedUrl parsed;
    if (!nwParseHttpUrl(url.c_str(), &parsed) || parsed.host.empty()) return false;
    HttpResult result = connection.Request(parsed, first, last, head);
    // Each answer or failure feeds the network-fault clock that Tick reads.
    NoteReached(result == HTTP_OK);
    if (result != HTTP_OK) {
      // An abort comes from Cancel and is not logged.
      if (result != HTTP_ABORTED) EngineLog("no answer from " + url);
      return false;
    }
    if (!IsRedirect(head->status)) return true;
    // The redirect's body is left unread, so the connection cannot carry the next request.
    connection.Close();
    url = ResolveLocation(url, head->location);
    if (url.empty()) return false;
  }
  EngineLog("too many redirects");
  return false;
}

// --- Resume ---------------------------------------------------------------------------

void CEngineJob::SettleResume() {
  bool ask = false;
  for (auto& fp : files_) {
    File& f = *fp;
    // Files whose size is still unknown are left for BuildPieces to fail.
    if (f.size < 0) continue;
    std::string journalPath = JournalPathFor(f.target.path);
    int64_t onDisk = LengthOnDisk(f.target.path);
    ResumeJournal journal;
    bool hasJournal = LengthOnDisk(journalPath) >= 0;
    if (hasJournal) {
      // A journal is trusted only when it reads back, matches the size and validators, the server
      // honours ranges and the file exists.
      bool trusted = ReadJournalFile(journalPath, &journal) &&
                     JournalMatches(journal, f.size, f.etag, f.lastModified) && f.ranges && onDisk >= 0;
      // Every done range must lie within the file. For example, a journal claiming [0,5000) over a
      // 4000-byte file is discarded.
      for (const ByteRange& r : journal.done.Ranges()) trusted = trusted && r.end <= onDisk;
      if (!trusted) {
        EngineLog("journal of " + f.target.name + " does not match the server's file: discarded");
        DeleteFileA(journalPath.c_str());
        // startOver makes Activate truncate the file.
        f.startOver = true;
        continue;
      }
      f.done = journal.done;
      f.resumable = f.done.Covered() > 0;
      // Data an earlier job left, also one of this process (a client that went away
      // and came back): the player decides, as after a restart of the engine.
      ask = ask || f.resumable;
    } else if (onDisk == f.size) {
      f.complete = true;
    } else if (onDisk > 0 && onDisk < f.size && f.ranges) {
      // A prefix written by a plain sequential download.
      f.done.Add(0, onDisk);
      f.resumable = true;
      ask = true;
    } else {
      // A file longer than the server's, or one on a server without ranges, is truncated. A
      // missing or empty file needs nothing.
      f.startOver = onDisk > 0;
    }
  }
  // Nothing resumable means no question. A yes keeps the data. On cancel the method returns
  // without touching anything.
  if (!ask || AskResume() || cancelled_) return;
  EngineLog("job " + std::to_string(engineJobId_) + ": starting over");
  // Declining clears the progress and journal of every resumable file.
  for (auto& f : files_) {
    if (!f->resumable) continue;
    f->done.Clear();
    f->resumable = false;
    f->startOver = true;
    DeleteFileA(JournalPathFor(f->target.path).c_str());
  }
}

// Answers true to resume. Progress keeps flowing while the client decides.
bool CEngineJob::AskResume() {
  EngineLog("job " + std::to_string(engineJobId_) + ": partial data of an earlier run, asking");
  Send(ENGINE_RESUME_QUERY, nwEncodeResumeQuery(jobId_));
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits up to a second at a time. The mutex is released before each Tick because Tick's journal
  // flush takes journalMutex_ and then mutex_, which are not recursive.
  while (answer_ < 0 && !cancelled_) {
    answered_.wait_for(lock, std::chrono::milliseconds(kProgressMs));
    if (answer_ >= 0 || cancelled_) break;
    lock.unlock();
    Tick(true);
    lock.lock();
  }
  // A cancel without an answer answers false; SettleResume then returns before starting over.
  return answer_ == 1;
}

bool CEngineJob::CheckFreeSpace() {
  // Files on the same volume are summed, so several files cannot each pass alone yet together
  // overfill one disk.
  std::map<std::string, std::pair<std::string, int64_t>> byVolume;  // volume -> (a folder, bytes)
  for (auto& f : files_) {
    // Complete files and files of size zero or unknown need no space.
    if (f->complete || f->size <= 0) continue;
    char volume[MAX_PATH] = {};
    // When the volume cannot be found, the folder path itself becomes the key.
    if (!GetVolumePathNameA(f->target.folder.c_str(), volume, MAX_PATH)) lstrcpynA(volume, f->target.folder.c_str(), MAX_PATH);
    auto& entry = byVolume[volume];
    entry.first = f->target.folder;
    // Only the missing bytes count: a 10 MB file with 4 MB done needs 6 MB.
    entry.second += f->size - f->done.Covered();
  }
  for (auto& [volume, need] : byVolume) {
    ULARGE_INTEGER available{};
    // If the query fails, for example because the folder does not exist yet, that volume goes
    // unchecked.
    if (!GetDiskFreeSpaceExA(need.first.c_str(), &available, nullptr, nullptr)) continue;
    if (static_cast<int64_t>(available.QuadPart) >= need.second) continue;
    EngineLog("job " + std::to_string(engineJobId_) + ": " + std::to_string(need.second) + " bytes needed on " + volume +
              ", " + std::to_string(available.QuadPart) + " free");
    Send(ENGINE_NOTICE, nwEncodeJobNotice({engineJobId_, 1, "not enough disk space"}));
    Send(ENGINE_JOB_ERROR, nwEncodeJobError({jobId_, "not enough disk space"}));
    return false;
  }
  return true;
}

// --- The transfer ---------------------------------------------------------------------

void CEngineJob::RunPass() {
  // Pieces are rebuilt each pass, and no more threads start than there are pieces.
  BuildPieces();
  RunThreads(std::min<size_t>(workers_, pieces_.size()), [this] { Work(); });
  // A forced tick reports the pass's final state and flushes journals.
  Tick(true);
}

// Workers run while the calling thread wakes every kTickMs to tick. A joiner thread signals
// workersDone_ once all workers are joined; with zero workers it signals at once.
void CEngineJob::RunThreads(size_t count, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  for (size_t i = 0; i < count; ++i) threads.emplace_back(work);
  std::thread joiner([&] {
    for (std::thread& t : threads) t.join();
    SetEvent(workersDone_);
  });
  while (WaitForSingleObject(workersDone_, kTickMs) == WAIT_TIMEOUT) Tick(false);
  joiner.join();
}

void CEngineJob::BuildPieces() {
  std::lock_guard<std::mutex> lock(mutex_);
  pieces_.clear();
  nextPiece_ = 0;
  for (size_t i = 0; i < files_.size(); ++i) {
    File& f = *files_[i];
    if (f.state == FILE_DONE || f.state == FILE_FAILED) continue;
    // A file still without a size after probing fails here.
    if (f.size < 0) {
      f.state = FILE_FAILED;
      EngineLog("no mirror of " + f.target.name + " gave its size");
      continue;
    }
    // Without ranges, whatever was done is refetched from 0.
    if (!f.ranges) f.done.Clear();
    std::vector<ByteRange> missing = f.done.Missing(f.size);
    // Only high-speed mode with ranges splits further; normal mode gets one piece per missing
    // range.
    if (mode_ == JOB_MODE_HIGH_SPEED && f.ranges) missing = SplitRanges(missing, workers_, config_.minSegment);
    // An empty file or a fully done one gets the piece [size,size). RunPiece stops at once, and
    // FinishPiece brings piecesLeft to 0, which completes the file.
    if (missing.empty()) missing.push_back({f.size, f.size});  // an empty piece completes the file
    f.piecesLeft = static_cast<int>(missing.size());
    f.bytes = f.done.Covered();
    for (const ByteRange& r : missing) {
      pieces_.push_back(std::make_unique<Piece>());
      Piece& p = *pieces_.back();
      p.file = i;
      p.start = r.start;
      p.end = r.end;
      // Starting mirrors follow the overall piece count; with 2 mirrors, consecutive pieces start
      // on alternate mirrors.
      p.mirror = pieces_.size() % f.target.mirrors.size();
    }
  }
}

void CEngineJob::Work() {
  // One connection per worker, reused across the pieces it takes.
  CHttpConnection connection(config_.connectMs, config_.stallMs);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) return;
    connections_.push_back(&connection);
  }
  while (Piece* piece = TakePiece()) RunPiece(connection, *piece);
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(std::find(connections_.begin(), connections_.end(), &connection));
}

CEngineJob::Piece* CEngineJob::TakePiece() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!cancelled_ && nextPiece_ < pieces_.size()) {
    Piece& p = *pieces_[nextPiece_++];
    File& f = *files_[p.file];
    // Pieces of failed or restarting files are skipped. A failed activation marks the file failed,
    // so its later pieces are skipped too.
    if (f.state == FILE_FAILED || f.restart) continue;
    if (f.state == FILE_WAITING && !Activate(f)) continue;
    // Running pieces add their written bytes in JournalOf.
    p.running = true;
    return &p;
  }
  return nullptr;
}

// Opens the file for the transfer, its journal first. Runs under the job's lock.
bool CEngineJob::Activate(File& f) {
  if (!EnsureFolderExists(f.target.folder)) {
    FailFile(f, "cannot create its folder");
    return false;
  }
  // OPEN_ALWAYS keeps existing data for resume.
  f.handle = CreateFileA(f.target.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f.handle == INVALID_HANDLE_VALUE) {
    FailFile(f, "cannot open it (error " + std::to_string(GetLastError()) + ")");
    return false;
  }
  // Truncation happens when starting over, when nothing is done, or without ranges, because then
  // the data is fetched again from 0.
  if (f.startOver || f.done.Covered() == 0 || !f.ranges) {
    LARGE_INTEGER zero{};
    SetFilePointerEx(f.handle, zero, nullptr, FILE_BEGIN);
    SetEndOfFile(f.handle);
    f.done.Clear();
    f.bytes = 0;
  }
  // A file fetched in one piece from its start is its own record (what is on disk is a
  // prefix) until the first flush; one in several pieces needs its journal before data.
  if (f.piecesLeft > 1 || f.done.Ranges().size() > 1 || (f.done.Covered() > 0 && f.done.Ranges()[0].start > 0))
    StoreJournal(f, JournalOf(f));
  f.state = FILE_ACTIVE;
  return true;
}

void CEngineJob::RunPiece(CHttpConnection& connection, Piece& piece) {
  File& f = *files_[piece.file];
  const std::vector<std::string>& mirrors = f.target.mirrors;
  // The same allowance as Probe, counted per piece across all mirrors.
  uint32_t allowed = config_.triesPerMirror * static_cast<uint32_t>(mirrors.size());
  uint32_t failures = 0;
  size_t mirror = piece.mirror;
  while (!cancelled_ && !f.restart && f.state == FILE_ACTIVE) {
    // A retry goes on after the bytes this piece already wrote.
    int64_t from = piece.start + piece.written;
    if (from >= piece.end) break;
    HttpHead head;
    // The range is inclusive, so piece.end - 1 is its last byte.
    bool answered = Fetch(connection, mirrors[mirror], from, piece.end - 1, &head);
    bool whole = piece.start == 0 && piece.end == f.size;
    // A validator missing on either side does not count as a change.
    bool validatorsKept = (head.etag.empty() || f.etag.empty() || head.etag == f.etag) &&
                          (head.lastModified.empty() || f.lastModified.empty() || head.lastModified == f.lastModified);
    // A 206 is only used when it starts at the byte asked for and states the learned total.
    if (answered && head.status == 206 && head.range.first == from && head.range.total == f.size && validatorsKept) {
      int64_t before = piece.written;
      if (ReceiveBody(connection, piece, f, head.contentLength)) break;
      // Progress retries at once, without a pause or a counted failure.
      if (piece.written > before) continue;  // it moved on: go on from there at once
    } else if (answered && head.status == 200 && (!validatorsKept || head.contentLength != f.size)) {
      f.restart = true;  // another file than the one learned
    } else if (answered && head.status == 200 && (from > 0 || !whole)) {
      EngineLog(f.target.name + ": the server ignores ranges, one connection from the start");
      std::lock_guard<std::mutex> lock(mutex_);
      f.ranges = false;
      f.restart = true;
    } else if (answered && head.status == 200) {
      int64_t before = piece.written;
      if (ReceiveBody(connection, piece, f, head.contentLength)) break;
      if (piece.written > before) {
        piece.written = 0;  // a whole-file answer can only start again at 0
        f.bytes -= before;
      }
    } else if (answered && (head.status == 416 || head.status == 206)) {
      EngineLog(f.target.name + ": the server's file changed (status " + std::to_string(head.status) + ")");
      f.restart = true;
    } else if (answered) {
      EngineLog(f.target.name + ": status " + std::to_string(head.status) + " from " + mirrors[mirror]);
      connection.Close();
    }
    if (f.restart || cancelled_ || f.state != FILE_ACTIVE) break;
    // With 3 tries and 2 mirrors, the piece fails the file at the sixth failure.
    if (++failures >= allowed) {
      FailFile(f, "no mirror gave it after " + std::to_string(failures) + " tries");
      break;
    }
    mirror = (mirror + 1) % mirrors.size();
    // A cancel during the pause ends the piece.
    if (!Pause(config_.retryPauseMs)) break;
  }
  // Always called, so that partial bytes are recorded.
  FinishPiece(piece);
}

bool CEngineJob::ReceiveBody(CHttpConnection& connection, Piece& piece, File& f, int64_t bodyLength) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferSize]);
  int64_t pieceLeft = piece.end - piece.start - piece.written;
  if (bodyLength >= 0 && bodyLength < pieceLeft) pieceLeft = bodyLength;  // a short answer: the rest comes later
  while (pieceLeft > 0 && !cancelled_ && !f.restart && f.state == FILE_ACTIVE) {
    uint32_t want = static_cast<uint32_t>(std::min<int64_t>(kBufferSize, pieceLeft));
    // TakeBudget answers 0 only on cancel.
    if (mode_ == JOB_MODE_NORMAL) want = TakeBudget(want);
    if (want == 0) return false;
    int n = connection.ReadBody(buffer.get(), static_cast<int>(want));
    if (n <= 0) {
      if (!cancelled_) EngineLog(f.target.name + ": the transfer broke off at " + std::to_string(piece.start + piece.written));
      connection.Close();
      return false;
    }
    // The write is positioned by its offset, so pieces of one file can write through the same
    // handle at once.
    OVERLAPPED at{};
    int64_t offset = piece.start + piece.written;
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(f.handle, buffer.get(), static_cast<DWORD>(n), &written, &at) || written != static_cast<DWORD>(n)) {
      DWORD error = GetLastError();
      // The flag makes SendFinished report a job error instead of a finish.
      if (IsDiskFull(error)) diskFull_ = true;
      FailFile(f, IsDiskFull(error) ? "the disk is full" : "write failed (error " + std::to_string(error) + ")");
      connection.Close();
      return false;
    }
    piece.written += n;
    f.bytes += n;
    received_ += n;
    pieceLeft -= n;
  }
  // The loop stopped early, from a cancel, a restart or a failure elsewhere, and left body unread,
  // so the connection is closed.
  if (pieceLeft > 0) {
    connection.Close();
    return false;
  }
  // The piece's end may come before the body's: the rest of that body is not wanted.
  if (piece.start + piece.written < piece.end) return false;
  // An unread remainder of the body closes the connection.
  if (!connection.BodyDone()) connection.Close();
  return true;
}

void CEngineJob::FinishPiece(Piece& piece) {
  size_t index = piece.file;
  bool complete = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    File& f = *files_[index];
    piece.running = false;
    // Partial bytes are kept even when the piece failed, for the journal and later passes.
    f.done.Add(piece.start, piece.start + piece.written);
    // A piece counts as finished only when fully written.
    if (piece.start + piece.written >= piece.end) --f.piecesLeft;
    complete = f.piecesLeft == 0 && f.state == FILE_ACTIVE && !f.restart;
  }
  // Called outside mutex_ because CompleteFile takes journalMutex_ first.
  if (complete) CompleteFile(index);
}

// A file is reported only once its length on disk is the server's.
void CEngineJob::CompleteFile(size_t index) {
  File& f = *files_[index];
  {
    // Holding journalMutex_ until the state is FILE_DONE keeps FlushJournals from writing the
    // journal again after its deletion.
    std::lock_guard<std::mutex> journalLock(journalMutex_);
    if (f.handle != INVALID_HANDLE_VALUE) {
      // The data is flushed and the handle closed before the length is measured.
      FlushFileBuffers(f.handle);
      CloseHandle(f.handle);
      f.handle = INVALID_HANDLE_VALUE;
    }
    int64_t onDisk = LengthOnDisk(f.target.path);
    std::lock_guard<std::mutex> lock(mutex_);
    if (onDisk != f.size) {
      FailFile(f, "length on disk " + std::to_string(onDisk) + " is not the server's " + std::to_string(f.size));
      return;
    }
    f.state = FILE_DONE;
    f.bytes = f.size;
    DeleteFileA(JournalPathFor(f.target.path).c_str());
  }
  ++completed_;
  EngineLog("done: " + f.target.path);
  Send(ENGINE_FILE_COMPLETED, nwEncodeFileCompleted({engineJobId_, f.target.path, "", f.target.urls}));
}

void CEngineJob::FailFile(File& f, const std::string& why) {
  // Repeated failures keep the first reason. Nothing is sent to the client here; SendFinished
  // counts the file.
  if (f.state == FILE_FAILED) return;
  f.state = FILE_FAILED;
  EngineLog("failed: " + f.target.path + ": " + why);
}

// The server's file changed: what is on disk goes, and so does the journal.
void CEngineJob::ResetFile(File& f) {
  std::lock_guard<std::mutex> journalLock(journalMutex_);
  if (f.handle != INVALID_HANDLE_VALUE) CloseHandle(f.handle);
  f.handle = INVALID_HANDLE_VALUE;
  DeleteFileA(JournalPathFor(f.target.path).c_str());
  f.state = FILE_WAITING;
  f.restart = false;
  // A size of -1 makes ProbeAll probe the file again, and startOver makes Activate truncate it.
  f.size = -1;
  f.done.Clear();
  f.bytes = 0;
  f.startOver = true;
}

// --- Reporting ------------------------------------------------------------------------

void CEngineJob::Tick(bool force) {
  ULONGLONG failing = failingSince_;
  // The network counts as bad once the earliest unanswered failure is networkBadMs old; with 5000,
  // that is five seconds without any answer.
  if (!networkBad_ && failing && GetTickCount64() - failing >= config_.networkBadMs) {
    networkBad_ = true;
    EngineLog("job " + std::to_string(engineJobId_) + ": no mirror answers");
    Send(ENGINE_NETWORK_BAD, nwEncodeNetworkSignal());
  } else if (networkBad_ && !failing) {
    networkBad_ = false;
    EngineLog("job " + std::to_string(engineJobId_) + ": a mirror answers again");
    Send(ENGINE_NETWORK_RESTORED, nwEncodeNetworkSignal());
  }
  // Progress starts only after acceptance and comes at most once a second unless forced; journals
  // are flushed with it.
  if (!accepted_ || (!force && GetTickCount64() - lastProgress_ < kProgressMs)) return;
  SendProgress();
  FlushJournals();
}

void CEngineJob::SendProgress() {
  ULONGLONG now = GetTickCount64();
  // At least 1 ms, so the division never divides by zero.
  double seconds = std::max<ULONGLONG>(1, now - lastProgress_) / 1000.0;
  lastProgress_ = now;
  int64_t received = received_;
  nwEngineJobProgress progress{};
  progress.engineJobId = engineJobId_;
  progress.fileCount = static_cast<uint32_t>(files_.size());
  // Bytes since the last sample per second, capped at the uint32 maximum.
  progress.speedSample = static_cast<uint32_t>(std::min<double>(0xFFFFFFFFu, (received - receivedAtTick_) / seconds));
  receivedAtTick_ = received;
  // The library shows the sample time as the job's elapsed time and leaves samples of
  // time 0 out of its speed: whole seconds since the acceptance, counted from 1.
  progress.sampleTime = 1 + static_cast<int64_t>((now - acceptedAt_) / 1000);
  // The reported file is the first active one, else the first waiting one, else the last index.
  size_t current = files_.size();
  for (size_t i = 0; i < files_.size(); ++i) {
    File& f = *files_[i];
    progress.totalBytes += std::max<int64_t>(0, f.size);
    progress.bytesDone += f.bytes;
    if (current == files_.size() && f.state == FILE_ACTIVE) current = i;
  }
  if (current == files_.size())
    for (size_t i = 0; i < files_.size() && current == files_.size(); ++i)
      if (files_[i]->state == FILE_WAITING) current = i;
  progress.fileIndex = static_cast<uint32_t>(current == files_.size() ? files_.size() - 1 : current);
  if (current < files_.size()) {
    File& f = *files_[current];
    int64_t bytes = f.bytes;
    uint32_t speed = static_cast<uint32_t>(std::min<double>(0xFFFFFFFFu, std::max<int64_t>(0, bytes - f.bytesAtTick) / seconds));
    f.bytesAtTick = bytes;
    // The name is cut to one less than kEngineEntryNameField.
    progress.entries.push_back({f.target.name.substr(0, kEngineEntryNameField - 1), std::max<int64_t>(0, f.size), bytes,
                                speed, 0, ""});
  }
  Send(ENGINE_PROGRESS, nwEncodeJobProgress(progress));
}

void CEngineJob::FlushJournals() {
  for (auto& f : files_) {
    // journalMutex_ comes first, matching CompleteFile and ResetFile. mutex_ is held only for the
    // snapshot, so workers are not held up during the write.
    std::lock_guard<std::mutex> journalLock(journalMutex_);
    ResumeJournal journal;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only active files with an open handle get a journal.
      if (f->state != FILE_ACTIVE || f->handle == INVALID_HANDLE_VALUE) continue;
      journal = JournalOf(*f);
    }
    StoreJournal(*f, journal);
  }
}

// Callers hold mutex_, which guards the pieces and their written counts.
ResumeJournal CEngineJob::JournalOf(const File& f) const {
  ResumeJournal journal;
  journal.size = f.size;
  journal.etag = f.etag;
  journal.lastModified = f.lastModified;
  journal.done = f.done;
  for (auto& p : pieces_)
    if (p->running && files_[p->file].get() == &f) journal.done.Add(p->start, p->start + p->written);
  return journal;
}

// The data first: the journal never claims bytes that a power cut could still take.
void CEngineJob::StoreJournal(File& f, const ResumeJournal& journal) {
  FlushFileBuffers(f.handle);
  std::string path = JournalPathFor(f.target.path);
  if (!WriteJournalFile(path, journal)) EngineLog("journal of " + f.target.name + " could not be written");
}

void CEngineJob::NoteReached(bool reached) {
  if (reached) {
    // Any answer clears the failure clock.
    failingSince_ = 0;
    return;
  }
  ULONGLONG none = 0;
  // The time is set only when no failure is pending, so the clock counts from the first one.
  failingSince_.compare_exchange_strong(none, GetTickCount64());
}

// True only when the whole time passed without a cancel; once cancelled, every Pause returns false
// at once.
bool CEngineJob::Pause(uint32_t ms) { return WaitForSingleObject(cancelEvent_, ms) == WAIT_TIMEOUT && !cancelled_; }

// Normal mode: at most the normal rate in every second; a worker out of budget waits
// for the next second.
uint32_t CEngineJob::TakeBudget(uint32_t wanted) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(budgetMutex_);
      // The budget resets at each whole second of the tick count. With 393216, a 262144 request
      // gets all of it, the next gets 131072, and a third waits.
      ULONGLONG second = GetTickCount64() / 1000;
      if (second != budgetSecond_) {
        budgetSecond_ = second;
        budgetLeft_ = config_.normalRate;
      }
      if (budgetLeft_ > 0) {
        uint32_t granted = std::min(wanted, budgetLeft_);
        budgetLeft_ -= granted;
        return granted;
      }
    }
    // Waits to the next second, for example 700 ms at tick 12300, and answers 0 on cancel.
    if (!Pause(static_cast<uint32_t>(1000 - GetTickCount64() % 1000))) return 0;
  }
}
