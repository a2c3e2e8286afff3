// The messages of the local download engine protocol: the payloads the client sends,
// built as bytes, and the records the engine's payloads decode into. Everything here
// is pure; nwCCDNLocalClientLayer moves the bytes over the connection.
//
// The engine is another process and its bytes are not trusted: a payload shorter than
// the fields a decoder reads is refused, text[n] fields are read as at most n bytes,
// strings end at the payload's end when the peer left them open, and a progress
// message yields only the entries its payload actually holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr char kEngineHost[] = "127.0.0.1";
constexpr uint16_t kEnginePort = 38006;

constexpr uint16_t kEngineCategory = 0x0100;
// The file-list message alone carries this in its category field.
constexpr uint16_t kEngineFileListCategory = 0x0102;

enum nwEngineCommand : uint16_t {
  ENGINE_JOB_MODE = 0,
  ENGINE_JOB_KEY = 1,
  ENGINE_CANCEL = 3,
  ENGINE_JOB_ACCEPTED = 4,
  ENGINE_PROGRESS = 5,
  ENGINE_JOB_FINISHED = 6,
  ENGINE_FILE_COMPLETED = 7,
  ENGINE_NOTICE = 8,
  ENGINE_NETWORK_BAD = 9,
  ENGINE_NETWORK_RESTORED = 10,
  ENGINE_JOB_ERROR = 11,
  ENGINE_CLIENT_NAME = 12,
  ENGINE_JOB_BYTE = 13,
  ENGINE_FILE_LIST = 14,
  ENGINE_FILE_COMPLETED_AS = 15,
  ENGINE_RESUME_QUERY = 16,
  ENGINE_JOB_HANDLE = 17,
  ENGINE_RESUME_ANSWER = 18,
};

// Sizes of the fixed text fields.
constexpr uint32_t kEngineClientNameField = 260;
constexpr uint32_t kEngineJobKeyField = 20;
constexpr uint32_t kEngineJobNameField = 32;
constexpr uint32_t kEnginePathField = 260;
constexpr uint32_t kEngineEntryNameField = 33;

// One file of a job as the engine is told it. Null texts go out empty.
struct nwEngineFile {
  uint8_t flags[2];
  int64_t size;  // -1 while not yet known
  const char* folder;
  const char* fileName;
  const char* urls;  // mirrors joined by "|"
};

struct nwEngineFileList {
  uint32_t jobId;
  const char* jobName;
  uint32_t count;
  const nwEngineFile* files;
};

// Client to engine: the payload of each message (the file list: the whole message).
std::vector<uint8_t> nwEncodeClientName(const char* name);
std::vector<uint8_t> nwEncodeJobKey(const char* key);
std::vector<uint8_t> nwEncodeJobMode(uint32_t mode);
std::vector<uint8_t> nwEncodeJobHandle(uint32_t jobId);
std::vector<uint8_t> nwEncodeCancel(uint32_t jobId, uint32_t engineJobId);
std::vector<uint8_t> nwEncodeJobByte(uint32_t jobId, uint32_t engineJobId, uint8_t value);
std::vector<uint8_t> nwEncodeResumeAnswer(uint32_t engineJobId, uint32_t jobId, uint8_t answer, uint8_t flag);
// Header with the file-list category field and command 14, payload, zero padding.
std::vector<uint8_t> nwEncodeFileListMessage(const nwEngineFileList& list);

// Engine to client: the records handed to the listener.
struct nwEngineJobAccepted {  // 4
  uint32_t jobId;
  uint32_t engineJobId;
  uint32_t fileCount;
  int64_t totalBytes;
};

struct nwEngineProgressEntry {
  std::string name;
  int64_t size;
  int64_t bytesDone;
  uint32_t speedSample;
  uint8_t flag;
  std::string text;
};

struct nwEngineJobProgress {  // 5
  uint32_t engineJobId;
  uint32_t fileCount;
  uint32_t fileIndex;  // the file in progress
  int64_t totalBytes;
  int64_t bytesDone;
  uint32_t speedSample;
  int64_t sampleTime;
  // At most the announced count, and no more than the payload holds.
  std::vector<nwEngineProgressEntry> entries;
};

struct nwEngineFileCompleted {  // 7 and 15
  uint32_t engineJobId;
  std::string localPath;
  std::string secondPath;  // 15 only
  std::string urls;
};

struct nwEngineJobFinished {  // 6
  uint32_t engineJobId;
  uint32_t filesCompleted;
  uint32_t failed;
};

struct nwEngineJobError {  // 11
  uint32_t jobId;
  std::string text;
};

struct nwEngineJobNotice {  // 8
  uint32_t engineJobId;
  uint8_t flag;  // 1: too little disk space
  std::string text;
};

// Each answers false, leaving out unspecified, when the payload is too short.
bool nwDecodeJobAccepted(const void* payload, uint32_t length, nwEngineJobAccepted* out);
bool nwDecodeJobProgress(const void* payload, uint32_t length, nwEngineJobProgress* out);
bool nwDecodeFileCompleted(const void* payload, uint32_t length, nwEngineFileCompleted* out);
bool nwDecodeFileCompletedAs(const void* payload, uint32_t length, nwEngineFileCompleted* out);
bool nwDecodeJobFinished(const void* payload, uint32_t length, nwEngineJobFinished* out);
bool nwDecodeJobError(const void* payload, uint32_t length, nwEngineJobError* out);
bool nwDecodeJobNotice(const void* payload, uint32_t length, nwEngineJobNotice* out);
// Network bad (9) and restored (10): four words nobody reads.
bool nwDecodeNetworkSignal(const void* payload, uint32_t length);
// Resume query (16): the job id.
bool nwDecodeResumeQuery(const void* payload, uint32_t length, uint32_t* jobId);
