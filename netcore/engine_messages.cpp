/*
 * Builds the client's payloads for the local engine and decodes the engine's payloads into
 * records, using nwCWireWriter and nwCWireReader. Encoders write every field and return the bytes;
 * only the file list is framed here, through nwBuildFramedMessage. Decoders chain reader calls
 * with && so the first field that does not fit makes the decode false. A trailing string is read
 * without a check, so a payload may end before it and still decode.
 */
#include "netcore/engine_messages.h"

#include "netcore/framing.h"
#include "netcore/wire_bytes.h"

namespace {

// Bytes of one progress entry before its trailing string: the 64-byte file block and
// the flag byte.
constexpr uint32_t kProgressEntryFixed = 65;
// These bytes finish the file block after the 33-byte name, the two 8-byte counts and the 4-byte
// speed: 33 + 8 + 8 + 4 + 11 = 64, and the flag byte makes 65.
constexpr uint32_t kProgressEntryUnread = 11;

// Reads one entry only when its fixed 65 bytes are all there, so the fixed reads need no checks;
// the trailing string is read last and may run to the payload's end. False ends the caller's loop.
bool ReadProgressEntry(nwCWireReader& in, nwEngineProgressEntry* out) {
  if (in.Remaining() < kProgressEntryFixed) return false;
  in.Text(kEngineEntryNameField, &out->name);
  in.I64(&out->size);
  in.I64(&out->bytesDone);
  in.U32(&out->speedSample);
  in.Skip(kProgressEntryUnread);
  in.U8(&out->flag);
  in.String(&out->text);
  return true;
}

// The fields 7 and 15 share up to the first path.
bool ReadCompletedHead(nwCWireReader& in, nwEngineFileCompleted* out) {
  // Skips a leading word, reads the engine job id, skips the 33-byte job-name block
  // (kEngineJobNameField + 1), then reads the 260-byte first path.
  return in.Skip(4) && in.U32(&out->engineJobId) && in.Skip(kEngineJobNameField + 1) &&
         in.Text(kEnginePathField, &out->localPath);
}

}  // namespace

std::vector<uint8_t> nwEncodeClientName(const char* name) {
  nwCWireWriter out;
  out.Text(name, kEngineClientNameField);
  return out.Take();
}

std::vector<uint8_t> nwEncodeJobKey(const char* key) {
  nwCWireWriter out;
  out.Text(key, kEngineJobKeyField);
  return out.Take();
}

std::vector<uint8_t> nwEncodeJobMode(uint32_t mode) {
  nwCWireWriter out;
  out.U32(mode);
  // Thirteen zero bytes follow the mode, making 17 bytes; the engine's nwDecodeJobMode refuses a
  // shorter payload.
  out.Zeros(13);
  return out.Take();
}

std::vector<uint8_t> nwEncodeJobHandle(uint32_t jobId) {
  nwCWireWriter out;
  out.U32(jobId);
  return out.Take();
}

std::vector<uint8_t> nwEncodeCancel(uint32_t jobId, uint32_t engineJobId) {
  nwCWireWriter out;
  out.U32(jobId);
  out.U32(engineJobId);
  return out.Take();
}

std::vector<uint8_t> nwEncodeJobByte(uint32_t jobId, uint32_t engineJobId, uint8_t value) {
  nwCWireWriter out;
  out.U32(jobId);
  out.U32(engineJobId);
  out.U8(value);
  return out.Take();
}

std::vector<uint8_t> nwEncodeResumeAnswer(uint32_t engineJobId, uint32_t jobId, uint8_t answer, uint8_t flag) {
  nwCWireWriter out;
  out.U32(engineJobId);
  out.U32(jobId);
  out.U8(answer);
  out.U8(flag);
  return out.Take();
}

std::vector<uint8_t> nwEncodeFileListMessage(const nwEngineFileList& list) {
  // A null files array is sent as an empty list, whatever count says.
  uint32_t count = list.files ? list.count : 0;
  nwCWireWriter out;
  out.U32(list.jobId);
  out.U32(count);
  out.Text(list.jobName, kEngineJobNameField);
  out.U8(0);
  for (uint32_t i = 0; i < count; ++i) {
    const nwEngineFile& f = list.files[i];
    out.U8(f.flags[0]);
    out.U8(f.flags[1]);
    out.I64(f.size);
    out.Text(f.folder, kEnginePathField);
    out.Text(f.fileName, kEnginePathField);
    out.String(f.urls);
  }
  std::vector<uint8_t> payload = out.Take();
  return nwBuildFramedMessage(kEngineFileListCategory, ENGINE_FILE_LIST, payload.data(),
                              static_cast<uint32_t>(payload.size()));
}

bool nwDecodeJobAccepted(const void* payload, uint32_t length, nwEngineJobAccepted* out) {
  nwCWireReader in(payload, length);
  return in.U32(&out->jobId) && in.U32(&out->engineJobId) && in.U32(&out->fileCount) && in.I64(&out->totalBytes);
}

bool nwDecodeJobProgress(const void* payload, uint32_t length, nwEngineJobProgress* out) {
  nwCWireReader in(payload, length);
  uint32_t announced = 0;
  // The fixed head is 64 bytes; the three skipped words are not decoded.
  bool whole = in.Skip(4) && in.U32(&out->engineJobId) && in.Skip(4) && in.U32(&out->fileCount) &&
               in.U32(&out->fileIndex) && in.I64(&out->totalBytes) && in.I64(&out->bytesDone) &&
               in.U32(&out->speedSample) && in.Skip(4) && in.I64(&out->sampleTime) && in.Skip(8) &&
               in.U32(&announced);
  if (!whole) return false;
  out->entries.clear();
  nwEngineProgressEntry entry;
  while (out->entries.size() < announced && ReadProgressEntry(in, &entry)) out->entries.push_back(entry);
  return true;
}

bool nwDecodeFileCompleted(const void* payload, uint32_t length, nwEngineFileCompleted* out) {
  nwCWireReader in(payload, length);
  if (!ReadCompletedHead(in, out)) return false;
  // Cleared so a record reused after a message 15 carries no earlier second path.
  out->secondPath.clear();
  // The URL string's result is ignored: a payload ending right after the path still decodes.
  in.String(&out->urls);
  return true;
}

bool nwDecodeFileCompletedAs(const void* payload, uint32_t length, nwEngineFileCompleted* out) {
  nwCWireReader in(payload, length);
  if (!ReadCompletedHead(in, out) || !in.Text(kEnginePathField, &out->secondPath)) return false;
  in.String(&out->urls);
  return true;
}

bool nwDecodeJobFinished(const void* payload, uint32_t length, nwEngineJobFinished* out) {
  nwCWireReader in(payload, length);
  return in.Skip(4) && in.U32(&out->engineJobId) && in.Skip(4) && in.U32(&out->filesCompleted) &&
         in.U32(&out->failed);
}

bool nwDecodeJobError(const void* payload, uint32_t length, nwEngineJobError* out) {
  nwCWireReader in(payload, length);
  if (!in.U32(&out->jobId) || !in.Skip(4)) return false;
  in.String(&out->text);
  return true;
}

bool nwDecodeJobNotice(const void* payload, uint32_t length, nwEngineJobNotice* out) {
  nwCWireReader in(payload, length);
  if (!in.Skip(4) || !in.U32(&out->engineJobId) || !in.U8(&out->flag)) return false;
  in.String(&out->text);
  return true;
}

bool nwDecodeNetworkSignal(const void* payload, uint32_t length) {
  nwCWireReader in(payload, length);
  return in.Skip(16);
}

bool nwDecodeResumeQuery(const void* payload, uint32_t length, uint32_t* jobId) {
  nwCWireReader in(payload, length);
  return in.U32(jobId);
}
