// The engine's half of the local download engine protocol: the client's messages
// decoded into records, and the engine's messages built as payloads. The client's half
// (engine_messages.h) encodes what these decode and decodes what these encode, so the
// two sides share one set of records and constants.
//
// The client is another process and its bytes are checked like any peer's: a payload
// shorter than its fields is refused, text[n] fields are read as at most n bytes, and a
// file list yields no more entries than its payload really holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netcore/engine_messages.h"

// One file of a job as the engine reads it from message 14.
struct nwEngineFileRecord {
  uint8_t flags[2];
  int64_t size;  // -1 while not yet known
  std::string folder;
  std::string fileName;
  std::string urls;
};

struct nwEngineFileListRecord {
  uint32_t jobId;
  std::string jobName;
  std::vector<nwEngineFileRecord> files;
};

struct nwEngineResumeAnswer {
  uint32_t engineJobId;
  uint32_t jobId;
  uint8_t answer;  // 1 resume, 0 start over
  uint8_t flag;
};

// Client to engine. Each answers false when the payload is too short or malformed.
bool nwDecodeClientName(const void* payload, uint32_t length, std::string* name);
bool nwDecodeJobKey(const void* payload, uint32_t length, std::string* key);
bool nwDecodeJobMode(const void* payload, uint32_t length, uint32_t* mode);
bool nwDecodeJobHandle(const void* payload, uint32_t length, uint32_t* jobId);
bool nwDecodeCancel(const void* payload, uint32_t length, uint32_t* jobId, uint32_t* engineJobId);
bool nwDecodeJobByte(const void* payload, uint32_t length, uint32_t* jobId, uint32_t* engineJobId,
                     uint8_t* value);
bool nwDecodeResumeAnswer(const void* payload, uint32_t length, nwEngineResumeAnswer* out);
// The payload of message 14 (after its header). False when the announced count is not
// all there: a cut list is not a job to run.
bool nwDecodeFileList(const void* payload, uint32_t length, nwEngineFileListRecord* out);

// Engine to client: the payload of each message, fields nobody reads left zero.
std::vector<uint8_t> nwEncodeJobAccepted(const nwEngineJobAccepted& accepted);
std::vector<uint8_t> nwEncodeJobProgress(const nwEngineJobProgress& progress);
std::vector<uint8_t> nwEncodeFileCompleted(const nwEngineFileCompleted& completed);
std::vector<uint8_t> nwEncodeFileCompletedAs(const nwEngineFileCompleted& completed);
std::vector<uint8_t> nwEncodeJobFinished(const nwEngineJobFinished& finished);
std::vector<uint8_t> nwEncodeJobError(const nwEngineJobError& error);
std::vector<uint8_t> nwEncodeJobNotice(const nwEngineJobNotice& notice);
// Network bad (9) and restored (10).
std::vector<uint8_t> nwEncodeNetworkSignal();
std::vector<uint8_t> nwEncodeResumeQuery(uint32_t jobId);
