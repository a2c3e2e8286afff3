/*
 * Mirrors engine_messages.cpp from the engine's side: the client's payloads are decoded with
 * nwCWireReader and the engine's payloads built with nwCWireWriter, each layout matching its
 * counterpart there byte for byte. Words and blocks the client skips are written as zeros, so a
 * change to a layout must be made in both files. Only the file list needs more than a chain of
 * reads: its announced count is checked against the bytes left before any record is made.
 */
#include "netcore/engine_peer_messages.h"

#include "netcore/wire_bytes.h"

namespace {

// Bytes of one file-list entry besides its URL string (which takes at least its NUL).
constexpr uint32_t kFileEntryFixed = 2 + 8 + kEnginePathField + kEnginePathField;
// A progress entry's file block: name, size, bytes done, speed, then unread bytes.
constexpr uint32_t kProgressEntryBlock = 64;

// Needs 2 + 8 + 260 + 260 = 530 fixed bytes plus at least the URL's NUL, 531 in all, before any
// read, so the unchecked reads below cannot run short.
bool ReadFileEntry(nwCWireReader& in, nwEngineFileRecord* out) {
  if (in.Remaining() < kFileEntryFixed + 1) return false;
  in.U8(&out->flags[0]);
  in.U8(&out->flags[1]);
  in.I64(&out->size);
  in.Text(kEnginePathField, &out->folder);
  in.Text(kEnginePathField, &out->fileName);
  in.String(&out->urls);
  return true;
}

// The head shared by messages 7 and 15: a zero word, the engine job id, 33 zero bytes where the
// client skips the job-name block, then the 260-byte first path.
void WriteCompletedHead(nwCWireWriter& out, const nwEngineFileCompleted& completed) {
  out.U32(0);
  out.U32(completed.engineJobId);
  out.Zeros(kEngineJobNameField + 1);
  out.Text(completed.localPath.c_str(), kEnginePathField);
}

}  // namespace

bool nwDecodeClientName(const void* payload, uint32_t length, std::string* name) {
  nwCWireReader in(payload, length);
  return in.Text(kEngineClientNameField, name);
}

bool nwDecodeJobKey(const void* payload, uint32_t length, std::string* key) {
  nwCWireReader in(payload, length);
  return in.Text(kEngineJobKeyField, key);
}

bool nwDecodeJobMode(const void* payload, uint32_t length, uint32_t* mode) {
  nwCWireReader in(payload, length);
  // The 13 padding bytes after the mode must be present too, so a payload under 17 bytes is
  // refused.
  return in.U32(mode) && in.Skip(13);
}

bool nwDecodeJobHandle(const void* payload, uint32_t length, uint32_t* jobId) {
  nwCWireReader in(payload, length);
  return in.U32(jobId);
}

bool nwDecodeCancel(const void* payload, uint32_t length, uint32_t* jobId, uint32_t* engineJobId) {
  nwCWireReader in(payload, length);
  return in.U32(jobId) && in.U32(engineJobId);
}

bool nwDecodeJobByte(const void* payload, uint32_t length, uint32_t* jobId, uint32_t* engineJobId,
                     uint8_t* value) {
  nwCWireReader in(payload, length);
  return in.U32(jobId) && in.U32(engineJobId) && in.U8(value);
}

bool nwDecodeResumeAnswer(const void* payload, uint32_t length, nwEngineResumeAnswer* out) {
  nwCWireReader in(payload, length);
  return in.U32(&out->engineJobId) && in.U32(&out->jobId) && in.U8(&out->answer) && in.U8(&out->flag);
}

bool nwDecodeFileList(const void* payload, uint32_t length, nwEngineFileListRecord* out) {
  nwCWireReader in(payload, length);
  uint32_t count = 0;
  uint8_t flag = 0;
  if (!in.U32(&out->jobId) || !in.U32(&count) || !in.Text(kEngineJobNameField, &out->jobName) || !in.U8(&flag))
    return false;
  // Every entry takes at least kFileEntryFixed + 1 bytes: a count beyond that cannot be there.
  if (count > in.Remaining() / (kFileEntryFixed + 1)) return false;
  // Example: with 1062 bytes left a count of 2 passes (1062 / 531 = 2) and 3 is refused before
  // anything is allocated. A URL longer than its NUL leaves less for later entries, so an entry
  // can still be short; false is then answered with the unread records left default.
  out->files.assign(count, nwEngineFileRecord{});
  for (nwEngineFileRecord& file : out->files)
    if (!ReadFileEntry(in, &file)) return false;
  return true;
}

std::vector<uint8_t> nwEncodeJobAccepted(const nwEngineJobAccepted& accepted) {
  nwCWireWriter out;
  out.U32(accepted.jobId);
  out.U32(accepted.engineJobId);
  out.U32(accepted.fileCount);
  out.I64(accepted.totalBytes);
  return out.Take();
}

std::vector<uint8_t> nwEncodeJobProgress(const nwEngineJobProgress& progress) {
  nwCWireWriter out;
  // Zero words fill the places the client's decoder skips, keeping the 64-byte fixed head it
  // expects.
  out.U32(0);
  out.U32(progress.engineJobId);
  out.U32(0);
  out.U32(progress.fileCount);
  out.U32(progress.fileIndex);
  out.I64(progress.totalBytes);
  out.I64(progress.bytesDone);
  out.U32(progress.speedSample);
  out.U32(0);
  out.I64(progress.sampleTime);
  out.Zeros(8);
  // The announced count is the number of entries written, each a 65-byte block plus its string.
  out.U32(static_cast<uint32_t>(progress.entries.size()));
  for (const nwEngineProgressEntry& entry : progress.entries) {
    out.Text(entry.name.c_str(), kEngineEntryNameField);
    out.I64(entry.size);
    out.I64(entry.bytesDone);
    out.U32(entry.speedSample);
    // 64 - 33 - 8 - 8 - 4 = 11 zero bytes, the bytes the client skips as kProgressEntryUnread.
    out.Zeros(kProgressEntryBlock - kEngineEntryNameField - 8 - 8 - 4);
    out.U8(entry.flag);
    out.String(entry.text.c_str());
  }
  return out.Take();
}

std::vector<uint8_t> nwEncodeFileCompleted(const nwEngineFileCompleted& completed) {
  nwCWireWriter out;
  WriteCompletedHead(out, completed);
  out.String(completed.urls.c_str());
  return out.Take();
}

std::vector<uint8_t> nwEncodeFileCompletedAs(const nwEngineFileCompleted& completed) {
  nwCWireWriter out;
  WriteCompletedHead(out, completed);
  out.Text(completed.secondPath.c_str(), kEnginePathField);
  out.String(completed.urls.c_str());
  return out.Take();
}

std::vector<uint8_t> nwEncodeJobFinished(const nwEngineJobFinished& finished) {
  nwCWireWriter out;
  out.U32(0);
  out.U32(finished.engineJobId);
  out.U32(0);
  out.U32(finished.filesCompleted);
  out.U32(finished.failed);
  return out.Take();
}

std::vector<uint8_t> nwEncodeJobError(const nwEngineJobError& error) {
  nwCWireWriter out;
  out.U32(error.jobId);
  out.U32(0);
  out.String(error.text.c_str());
  // Sixteen zero bytes follow the string; the client's decoder stops after the string and does not
  // read them.
  out.Zeros(16);
  return out.Take();
}

std::vector<uint8_t> nwEncodeJobNotice(const nwEngineJobNotice& notice) {
  nwCWireWriter out;
  out.U32(0);
  out.U32(notice.engineJobId);
  out.U8(notice.flag);
  out.String(notice.text.c_str());
  out.Zeros(16);
  return out.Take();
}

std::vector<uint8_t> nwEncodeNetworkSignal() {
  nwCWireWriter out;
  // Sixteen zero bytes: the client's decoder only checks that they are present.
  out.Zeros(16);
  return out.Take();
}

std::vector<uint8_t> nwEncodeResumeQuery(uint32_t jobId) {
  nwCWireWriter out;
  out.U32(jobId);
  return out.Take();
}
