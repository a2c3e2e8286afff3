/*
 * Runs the engine's main loop: one select over the listener and the single client socket, waking
 * at least every 250 ms to reap finished jobs and check the idle time. Bytes from the client build
 * up in a buffer, are cut into frames and dispatched. A file list becomes a CEngineJob that runs
 * on its own thread. Cancel and resume answers are routed to a job by id. Losing the client
 * cancels every job, but jobs leave the list only once they report Finished.
 */
#include "engine/engine_server.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "transfer/folders.h"
#include "engine/engine_log.h"
#include "engine/job_files.h"
#include "netcore/engine_peer_messages.h"
#include "netcore/framing.h"
#include "netcore/wire_bytes.h"

namespace {

// Each readable select leads to at most one recv of this size into a stack buffer.
constexpr int kReadSize = 64 * 1024;
// The select timeout, so reaping and the idle check run even when no traffic comes.
constexpr uint32_t kWaitMs = 250;

}  // namespace

CEngineServer::~CEngineServer() {
  // Jobs are destroyed before the sockets close.
  jobs_.clear();
  if (client_ != INVALID_SOCKET) closesocket(client_);
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

bool CEngineServer::Listen() {
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener_ == INVALID_SOCKET) return false;
  BOOL exclusive = TRUE;
  // Exclusive use keeps any other socket from binding the same port while this one holds it.
  setsockopt(listener_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(config_.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 4) == 0;
}

int CEngineServer::Run() {
  ULONGLONG idleSince = GetTickCount64();
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    if (client_ != INVALID_SOCKET) FD_SET(client_, &readable);
    timeval wait{0, static_cast<long>(kWaitMs) * 1000};
    int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready > 0 && FD_ISSET(listener_, &readable)) AcceptClient();
    if (ready > 0 && client_ != INVALID_SOCKET && FD_ISSET(client_, &readable) && !ReadClient())
      DropClient("client gone");
    ReapJobs();
    // A connected client or any remaining job restarts the idle clock; only a stretch of
    // idleExitMs with neither makes Run return 0.
    if (client_ != INVALID_SOCKET || !jobs_.empty()) {
      idleSince = GetTickCount64();
    } else if (GetTickCount64() - idleSince >= config_.idleExitMs) {
      EngineLog("idle: ending");
      return 0;
    }
  }
}

void CEngineServer::AcceptClient() {
  SOCKET s = accept(listener_, nullptr, nullptr);
  if (s == INVALID_SOCKET) return;
  // An extra connection is accepted and closed at once rather than left waiting in the backlog.
  if (client_ != INVALID_SOCKET) {
    EngineLog("a second client refused");
    closesocket(s);
    return;
  }
  client_ = s;
  // Per-client state starts afresh: no leftover bytes, normal mode. The generation from Attach is
  // given to every job started for this client.
  input_.clear();
  pendingMode_ = JOB_MODE_NORMAL;
  generation_ = link_.Attach(s);
  EngineLog("client connected");
}

bool CEngineServer::ReadClient() {
  uint8_t buffer[kReadSize];
  int n = recv(client_, reinterpret_cast<char*>(buffer), sizeof buffer, 0);
  if (n <= 0) return false;
  input_.insert(input_.end(), buffer, buffer + n);
  size_t at = 0;
  // As many whole frames as are buffered are dispatched; a partial frame keeps its bytes for the
  // next read. For example, a read holding one and a half frames dispatches one and keeps the
  // half.
  while (input_.size() - at >= kFrameHeaderSize) {
    nwFrameHeader header = nwReadFrameHeader(&input_[at]);
    // The declared length is checked before waiting for the payload, so an oversized header drops
    // the client instead of buffering it.
    if (header.payloadLength > kMaxFramePayload) {
      EngineLog("client sent a message of " + std::to_string(header.payloadLength) + " bytes");
      return false;
    }
    if (input_.size() - at - kFrameHeaderSize < header.payloadLength) break;
    if (!Dispatch(header.category, header.command, &input_[at + kFrameHeaderSize], header.payloadLength)) return false;
    at += kFrameHeaderSize + header.payloadLength;
  }
  // The consumed prefix is erased once per read, not once per frame.
  input_.erase(input_.begin(), input_.begin() + at);
  return true;
}

bool CEngineServer::Dispatch(uint16_t category, uint16_t command, const uint8_t* payload, uint32_t length) {
  // File lists have their own category, so they are matched before the general category test.
  if (category == kEngineFileListCategory && command == ENGINE_FILE_LIST) {
    OnFileList(payload, length);
    return true;
  }
  if (category != kEngineCategory) {
    EngineLog("message of an unknown category " + std::to_string(category) + " skipped");
    return true;
  }
  std::string text;
  uint32_t a = 0, b = 0;
  uint8_t byte = 0;
  switch (command) {
    case ENGINE_CLIENT_NAME:
      if (nwDecodeClientName(payload, length, &text)) EngineLog("client name: " + text);
      return true;
    case ENGINE_JOB_KEY:
      // A job key, handle or byte message that fails to decode makes Dispatch return false, which
      // drops the client.
      return nwDecodeJobKey(payload, length, &text);
    case ENGINE_JOB_MODE:
      if (!nwDecodeJobMode(payload, length, &a)) return false;
      // Any value other than high speed means normal. The mode holds for every later file list
      // from this client until it changes or a new client connects.
      pendingMode_ = a == JOB_MODE_HIGH_SPEED ? JOB_MODE_HIGH_SPEED : JOB_MODE_NORMAL;
      return true;
    case ENGINE_JOB_HANDLE:
      return nwDecodeJobHandle(payload, length, &a);
    case ENGINE_JOB_BYTE:
      return nwDecodeJobByte(payload, length, &a, &b, &byte);
    case ENGINE_CANCEL:
      OnCancel(payload, length);
      return true;
    case ENGINE_RESUME_ANSWER:
      OnResumeAnswer(payload, length);
      return true;
    default:
      EngineLog("unknown command " + std::to_string(command) + " skipped");
      return true;
  }
}

void CEngineServer::RefuseJob(uint32_t jobId, const std::string& why) {
  EngineLog("job of client job " + std::to_string(jobId) + " refused: " + why);
  link_.Send(generation_, ENGINE_JOB_ERROR, nwEncodeJobError({jobId, why}));
}

void CEngineServer::OnFileList(const uint8_t* payload, uint32_t length) {
  nwEngineFileListRecord list;
  if (!nwDecodeFileList(payload, length, &list)) {
    // When the list cannot be decoded, its first four bytes (if present) are taken as the job id
    // so that the refusal can name the job; otherwise 0.
    RefuseJob(length >= 4 ? nwGetU32(payload) : 0, "unusable file list");
    return;
  }
  std::vector<EngineJobFile> files;
  std::string error;
  if (!PrepareJobFiles(list, &files, &error)) return RefuseJob(list.jobId, error);
  // A set, so each distinct folder is created once.
  std::set<std::string> folders;
  for (const EngineJobFile& f : files) folders.insert(f.folder);
  for (const std::string& folder : folders)
    if (!EnsureFolderExists(folder)) return RefuseJob(list.jobId, "cannot create folder " + folder);
  // With engine id 0, the match is by the client's job id among unfinished jobs, so a second list
  // for a running job is refused. Its folders have been created by this point.
  if (FindJob(0, list.jobId)) return RefuseJob(list.jobId, "that job runs already");
  // Engine ids start at 1, so 0 can mean that none was given in FindJob.
  uint32_t engineJobId = nextEngineJobId_++;
  jobs_.push_back(std::make_unique<CEngineJob>(config_, &link_, generation_, list.jobId, engineJobId, pendingMode_,
                                               std::move(files)));
  jobs_.back()->Start();
}

void CEngineServer::OnCancel(const uint8_t* payload, uint32_t length) {
  uint32_t jobId = 0, engineJobId = 0;
  if (!nwDecodeCancel(payload, length, &jobId, &engineJobId)) return;
  CEngineJob* job = FindJob(engineJobId, jobId);
  EngineLog("cancel of job " + std::to_string(engineJobId) + (job ? "" : " (no such job)"));
  if (job) job->Cancel();
}

void CEngineServer::OnResumeAnswer(const uint8_t* payload, uint32_t length) {
  nwEngineResumeAnswer answer{};
  if (!nwDecodeResumeAnswer(payload, length, &answer)) return;
  CEngineJob* job = FindJob(answer.engineJobId, answer.jobId);
  EngineLog("resume answer " + std::to_string(answer.answer) + " for job " + std::to_string(answer.engineJobId));
  if (job) job->AnswerResume(answer.answer);
}

// By the engine's id when the client gives one, else by the client's job id.
CEngineJob* CEngineServer::FindJob(uint32_t engineJobId, uint32_t jobId) {
  // Finished jobs are skipped, so a message for a job that has finished but is not yet reaped
  // finds nothing.
  for (auto& job : jobs_)
    if (!job->Finished() && (engineJobId ? job->EngineJobId() == engineJobId : job->JobId() == jobId)) return job.get();
  return nullptr;
}

void CEngineServer::DropClient(const char* why) {
  EngineLog(why);
  link_.Detach();
  closesocket(client_);
  client_ = INVALID_SOCKET;
  input_.clear();
  // Jobs are only cancelled here; each leaves jobs_ through ReapJobs once it reports Finished.
  for (auto& job : jobs_) job->Cancel();
}

void CEngineServer::ReapJobs() {
  // Finished jobs are destroyed here on the main thread.
  jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const std::unique_ptr<CEngineJob>& j) { return j->Finished(); }),
              jobs_.end());
}
