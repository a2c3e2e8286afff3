// The binary framing of the local-engine and agent protocols and every message decoder
// behind it, both halves of the engine protocol (the client's and the engine's) and the
// agent server's reply. A byte stream arrives in pieces and goes through the stream
// dispatcher as a layer feeds it; each message a decoder accepts is encoded again by
// the other half, and that encoding must decode to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "netcore/agent_messages.h"
#include "netcore/engine_messages.h"
#include "netcore/engine_peer_messages.h"
#include "netcore/framing.h"
#include "netcore/stream_dispatcher.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decoded and encoded again: a payload in the encoder's own form, which must then be a
// fixed point. Null when the decoder refuses the payload.
template <class Record, class Decode, class Encode>
void CheckStable(const void* payload, uint32_t length, Decode decode, Encode encode) {
  // The two encodings are compared, not the input payload, so a decoder may accept payloads that
  // the encoder would write differently.
  Record first{};
  if (!decode(payload, length, &first)) return;
  const Bytes once = encode(first);
  Record second{};
  Require(decode(once.data(), static_cast<uint32_t>(once.size()), &second), "an encoded record decodes");
  Require(encode(second) == once, "decoding and encoding again changes nothing");
}

Bytes EncodeFileList(const nwEngineFileListRecord& record) {
  std::vector<nwEngineFile> files;
  // The flat nwEngineFile entries hold c_str pointers into record's strings, so record must
  // outlive the encode call below.
  for (const nwEngineFileRecord& f : record.files)
    files.push_back({{f.flags[0], f.flags[1]}, f.size, f.folder.c_str(), f.fileName.c_str(), f.urls.c_str()});
  const nwEngineFileList list{record.jobId, record.jobName.c_str(), static_cast<uint32_t>(files.size()), files.data()};
  const Bytes message = nwEncodeFileListMessage(list);
  // The encoder writes a whole frame. Its header is checked here and then stripped, since
  // CheckStable compares payloads as the decoder sees them.
  const nwFrameHeader header = nwReadFrameHeader(message.data());
  Require(header.category == kEngineFileListCategory && header.command == ENGINE_FILE_LIST &&
              header.payloadLength == message.size() - kFrameHeaderSize,
          "the file list's header describes it");
  return Bytes(message.begin() + kFrameHeaderSize, message.end());
}

// What the engine program reads (client to engine).
void CheckClientMessage(uint16_t command, const void* payload, uint32_t length) {
  // Unlisted commands are left unchecked. OnMessage hands every engine-category payload to both
  // this switch and CheckEngineMessage.
  switch (command) {
    case ENGINE_CLIENT_NAME:
      return CheckStable<std::string>(payload, length, nwDecodeClientName,
                                      [](const std::string& s) { return nwEncodeClientName(s.c_str()); });
    case ENGINE_JOB_KEY:
      return CheckStable<std::string>(payload, length, nwDecodeJobKey,
                                      [](const std::string& s) { return nwEncodeJobKey(s.c_str()); });
    case ENGINE_JOB_MODE:
      return CheckStable<uint32_t>(payload, length, nwDecodeJobMode, nwEncodeJobMode);
    case ENGINE_JOB_HANDLE:
      return CheckStable<uint32_t>(payload, length, nwDecodeJobHandle, nwEncodeJobHandle);
    case ENGINE_CANCEL: {
      using Pair = std::pair<uint32_t, uint32_t>;
      // nwDecodeCancel writes two separate values, so they are gathered in a pair to give
      // CheckStable one record to decode into and encode from.
      auto decode = [](const void* p, uint32_t n, Pair* out) { return nwDecodeCancel(p, n, &out->first, &out->second); };
      return CheckStable<Pair>(payload, length, decode, [](const Pair& v) { return nwEncodeCancel(v.first, v.second); });
    }
    case ENGINE_JOB_BYTE: {
      // A local record that gathers the job byte's three decoded values for CheckStable in the
      // same way.
      struct Byte {
        uint32_t job, engineJob;
        uint8_t value;
      };
      auto decode = [](const void* p, uint32_t n, Byte* out) {
        return nwDecodeJobByte(p, n, &out->job, &out->engineJob, &out->value);
      };
      return CheckStable<Byte>(payload, length, decode,
                               [](const Byte& v) { return nwEncodeJobByte(v.job, v.engineJob, v.value); });
    }
    case ENGINE_RESUME_ANSWER:
      return CheckStable<nwEngineResumeAnswer>(payload, length, nwDecodeResumeAnswer, [](const nwEngineResumeAnswer& a) {
        return nwEncodeResumeAnswer(a.engineJobId, a.jobId, a.answer, a.flag);
      });
  }
}

// What the library reads (engine to client).
void CheckEngineMessage(uint16_t command, const void* payload, uint32_t length) {
  switch (command) {
    case ENGINE_JOB_ACCEPTED:
      return CheckStable<nwEngineJobAccepted>(payload, length, nwDecodeJobAccepted, nwEncodeJobAccepted);
    case ENGINE_PROGRESS: {
      nwEngineJobProgress progress{};
      // Checked before the round trip: the entry count may not exceed the payload length divided
      // by 65.
      if (nwDecodeJobProgress(payload, length, &progress))
        Require(progress.entries.size() <= length / 65, "no more progress entries than the payload holds");
      return CheckStable<nwEngineJobProgress>(payload, length, nwDecodeJobProgress, nwEncodeJobProgress);
    }
    case ENGINE_FILE_COMPLETED:
      return CheckStable<nwEngineFileCompleted>(payload, length, nwDecodeFileCompleted, nwEncodeFileCompleted);
    case ENGINE_FILE_COMPLETED_AS:
      return CheckStable<nwEngineFileCompleted>(payload, length, nwDecodeFileCompletedAs, nwEncodeFileCompletedAs);
    case ENGINE_JOB_FINISHED:
      return CheckStable<nwEngineJobFinished>(payload, length, nwDecodeJobFinished, nwEncodeJobFinished);
    case ENGINE_JOB_ERROR:
      return CheckStable<nwEngineJobError>(payload, length, nwDecodeJobError, nwEncodeJobError);
    case ENGINE_NOTICE:
      return CheckStable<nwEngineJobNotice>(payload, length, nwDecodeJobNotice, nwEncodeJobNotice);
    case ENGINE_NETWORK_BAD:
    case ENGINE_NETWORK_RESTORED:
      // The encoder takes no arguments, so instead of a round trip the check is that its output is
      // accepted.
      if (nwDecodeNetworkSignal(payload, length)) {
        const Bytes signal = nwEncodeNetworkSignal();
        Require(nwDecodeNetworkSignal(signal.data(), static_cast<uint32_t>(signal.size())), "a signal decodes");
      }
      return;
    case ENGINE_RESUME_QUERY:
      return CheckStable<uint32_t>(payload, length, nwDecodeResumeQuery, nwEncodeResumeQuery);
  }
}

// One handler registration: the category and command it serves, how many framed bytes it has
// received, and whether a refused file list should fail the dispatcher.
struct Delivery {
  nwCStreamDispatcher* dispatcher;
  uint16_t category;
  uint16_t command;
  uint64_t bytes = 0;
  bool failOnRefusal;
};

void OnMessage(const void* payload, uint32_t length, void* user) {
  auto* d = static_cast<Delivery*>(user);
  Require(length <= kMaxFramePayload, "no payload beyond the bound is delivered");
  // Counts the whole frame with its header, so that the total can be compared with what FeedLoop
  // reports as consumed.
  d->bytes += kFrameHeaderSize + length;
  if (d->category == kEngineFileListCategory) {
    nwEngineFileListRecord list;
    if (nwDecodeFileList(payload, length, &list)) {
      // No more files are accepted than spans of 2 + 8 + 2 * kEnginePathField + 1 bytes fit in the
      // payload.
      Require(list.files.size() <= length / (2 + 8 + 2 * kEnginePathField + 1), "no more files than the list holds");
      CheckStable<nwEngineFileListRecord>(payload, length, nwDecodeFileList, EncodeFileList);
    } else if (d->failOnRefusal) {
      // The first input bit decides whether a refused file list stops the dispatcher, so runs
      // cover both a failed stream and one that goes on.
      d->dispatcher->Fail();
    }
    return;
  }
  if (d->category == kAgentCategory) {
    uint8_t status = 0;
    Require(nwDecodeAgentReply(payload, length, &status) == (length > 0), "a reply is its first byte");
    return;
  }
  // Engine-category payloads go to both decoders by command number, and each switch ignores the
  // commands it does not list.
  CheckClientMessage(d->command, payload, length);
  CheckEngineMessage(d->command, payload, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool failOnRefusal = in.ConsumeBool();
  std::vector<uint32_t> pieces;
  // Eight piece sizes from 1 to 512 bytes, used in turn, split the stream the way a connection's
  // reads would.
  for (int i = 0; i < 8; ++i) pieces.push_back(in.ConsumeIntegralInRange<uint32_t>(1, 512));
  const Bytes stream = in.ConsumeRemainingBytes<uint8_t>();

  nwCStreamDispatcher dispatcher;
  std::vector<Delivery> deliveries;
  // Reserving first keeps the Delivery addresses handed to AddHandler valid; 40 must be at least
  // the commands up to ENGINE_RESUME_ANSWER plus two.
  deliveries.reserve(40);
  for (uint16_t command = 0; command <= ENGINE_RESUME_ANSWER; ++command)
    deliveries.push_back({&dispatcher, kEngineCategory, command, 0, failOnRefusal});
  deliveries.push_back({&dispatcher, kEngineFileListCategory, ENGINE_FILE_LIST, 0, failOnRefusal});
  deliveries.push_back({&dispatcher, kAgentCategory, kAgentReplyCommand, 0, failOnRefusal});
  for (Delivery& d : deliveries) dispatcher.AddHandler(d.category, d.command, OnMessage, &d);

  // The connection keeps what the dispatcher did not consume and offers it again with
  // the next bytes.
  Bytes pending;
  size_t arrived = 0;
  uint64_t consumed = 0;
  // The loop ends once all input has been handed over, even if some of it is still pending.
  for (size_t round = 0; arrived < stream.size(); ++round) {
    // Example: with pieces {3, 500, ...} and a 10-byte stream, round 0 adds 3 bytes and round 1
    // adds the remaining 7.
    const size_t piece = std::min<size_t>(stream.size() - arrived, pieces[round % pieces.size()]);
    pending.insert(pending.end(), stream.begin() + arrived, stream.begin() + arrived + piece);
    arrived += piece;
    const uint32_t used = dispatcher.FeedLoop(pending.data(), static_cast<uint32_t>(pending.size()));
    Require(used <= pending.size(), "the dispatcher consumes only what it was offered");
    pending.erase(pending.begin(), pending.begin() + used);
    consumed += used;
    // After a failure nothing more is fed, and the leftover check below is skipped.
    if (dispatcher.Failed()) break;
  }
  uint64_t delivered = 0;
  for (const Delivery& d : deliveries) delivered += d.bytes;
  Require(delivered <= consumed, "only consumed bytes are delivered");
  if (!dispatcher.Failed())
    Require(pending.size() < kFrameHeaderSize || nwReadFrameHeader(pending.data()).payloadLength + kFrameHeaderSize >
                                                     pending.size(),
            "what is left is an unfinished message");
  return 0;
}
