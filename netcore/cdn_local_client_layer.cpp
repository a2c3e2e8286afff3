/*
 * Implements the engine client layer: each Send encodes its arguments into a payload and frames it
 * in the engine category, while received engine messages are decoded by template handlers
 * registered at construction and passed to the listener with the stored context. A payload that
 * fails to decode marks the dispatcher failed, which the base layer's OnReceive turns into a close
 * of the connection. The file list is the one send that bypasses SendFramedMessage, because its
 * encoder yields the whole message.
 */
#include "netcore/cdn_local_client_layer.h"

// RegisterHandlers is called here; inside the constructor the virtual call resolves to this
// class's version.
nwCCDNLocalClientLayer::nwCCDNLocalClientLayer() { RegisterHandlers(); }

nwCCDNLocalClientLayer::~nwCCDNLocalClientLayer() = default;

vmResult nwCCDNLocalClientLayer::SetListener(nwICDNLocalClientEventListener* listener, int ctx) {
  listener_ = listener;
  ctx_ = ctx;
  return NW_OK;
}

vmResult nwCCDNLocalClientLayer::SendJobMode(uint32_t mode) {
  return SendPayload(ENGINE_JOB_MODE, nwEncodeJobMode(mode));
}

vmResult nwCCDNLocalClientLayer::SendJobKey(const char* key) {
  return SendPayload(ENGINE_JOB_KEY, nwEncodeJobKey(key));
}

vmResult nwCCDNLocalClientLayer::SendFileList(const nwEngineFileList* list) {
  // A null list fails at once; every other send answers NW_OK.
  if (!list) return NW_E_FAIL;
  std::vector<uint8_t> message = nwEncodeFileListMessage(*list);
  nwBuffer buffer{message.data(), static_cast<uint32_t>(message.size())};
  SendDown(&buffer);
  return NW_OK;
}

vmResult nwCCDNLocalClientLayer::SendCancel(uint32_t jobId, uint32_t engineJobId) {
  return SendPayload(ENGINE_CANCEL, nwEncodeCancel(jobId, engineJobId));
}

vmResult nwCCDNLocalClientLayer::SendClientName(const char* name) {
  return SendPayload(ENGINE_CLIENT_NAME, nwEncodeClientName(name));
}

vmResult nwCCDNLocalClientLayer::SendJobByte(uint32_t jobId, uint32_t engineJobId, uint8_t value) {
  return SendPayload(ENGINE_JOB_BYTE, nwEncodeJobByte(jobId, engineJobId, value));
}

vmResult nwCCDNLocalClientLayer::SendJobHandle(uint32_t jobId) {
  return SendPayload(ENGINE_JOB_HANDLE, nwEncodeJobHandle(jobId));
}

vmResult nwCCDNLocalClientLayer::SendResumeAnswer(uint32_t engineJobId, uint32_t jobId, uint8_t answer,
                                                  uint8_t flag) {
  return SendPayload(ENGINE_RESUME_ANSWER, nwEncodeResumeAnswer(engineJobId, jobId, answer, flag));
}

// The enum command converts to the 16-bit command field of the frame.
vmResult nwCCDNLocalClientLayer::SendPayload(nwEngineCommand command, const std::vector<uint8_t>& payload) {
  return SendFramedMessage(command, payload.data(), static_cast<uint32_t>(payload.size()), kEngineCategory);
}

bool nwCCDNLocalClientLayer::OnConnected() {
  if (listener_) listener_->OnEngineConnected(ctx_);
  return true;
}

void nwCCDNLocalClientLayer::OnCloseNotify() {
  if (listener_) listener_->OnEngineClosed(ctx_);
}

bool nwCCDNLocalClientLayer::OnConnectFailed() {
  if (listener_) listener_->OnEngineConnectFailed(ctx_);
  return true;
}

template <class Record, nwCCDNLocalClientLayer::Decoder<Record> decode,
          void (nwICDNLocalClientEventListener::*slot)(int, const Record&)>
void nwCCDNLocalClientLayer::OnRecord(const void* payload, uint32_t length, void* self) {
  auto* layer = static_cast<nwCCDNLocalClientLayer*>(self);
  // Value-initialised, so the record starts zeroed before the decoder fills it.
  Record record{};
  if (!decode(payload, length, &record)) {
    // A refused payload marks the stream failed; OnReceive in the base layer then posts the close,
    // and the listener hears nothing of the message.
    layer->Dispatcher().Fail();
    return;
  }
  // The listener check comes after decoding, so a bad payload fails the stream even with no
  // listener set.
  if (layer->listener_) (layer->listener_->*slot)(layer->ctx_, record);
}

template <void (nwICDNLocalClientEventListener::*slot)(int)>
void nwCCDNLocalClientLayer::OnNetworkSignal(const void* payload, uint32_t length, void* self) {
  auto* layer = static_cast<nwCCDNLocalClientLayer*>(self);
  if (!nwDecodeNetworkSignal(payload, length)) {
    layer->Dispatcher().Fail();
    return;
  }
  // Network signals carry no data for the listener; only the payload's validity is checked.
  if (layer->listener_) (layer->listener_->*slot)(layer->ctx_);
}

void nwCCDNLocalClientLayer::OnResumeQueryMessage(const void* payload, uint32_t length, void* self) {
  auto* layer = static_cast<nwCCDNLocalClientLayer*>(self);
  uint32_t jobId = 0;
  if (!nwDecodeResumeQuery(payload, length, &jobId)) {
    layer->Dispatcher().Fail();
    return;
  }
  // Unlike the other handlers this passes no context value, only the decoded job id.
  if (layer->listener_) layer->listener_->OnResumeQuery(jobId);
}

void nwCCDNLocalClientLayer::RegisterHandlers() {
  nwCStreamDispatcher& d = Dispatcher();
  // Each template instance binds one decoder to one listener slot; both completed messages share
  // the nwEngineFileCompleted record but use different decoders and slots.
  d.AddHandler(kEngineCategory, ENGINE_JOB_ACCEPTED,
               OnRecord<nwEngineJobAccepted, nwDecodeJobAccepted, &Listener::OnJobAccepted>, this);
  d.AddHandler(kEngineCategory, ENGINE_PROGRESS,
               OnRecord<nwEngineJobProgress, nwDecodeJobProgress, &Listener::OnJobProgress>, this);
  d.AddHandler(kEngineCategory, ENGINE_FILE_COMPLETED,
               OnRecord<nwEngineFileCompleted, nwDecodeFileCompleted, &Listener::OnFileCompleted>, this);
  d.AddHandler(kEngineCategory, ENGINE_FILE_COMPLETED_AS,
               OnRecord<nwEngineFileCompleted, nwDecodeFileCompletedAs, &Listener::OnFileCompletedAs>, this);
  d.AddHandler(kEngineCategory, ENGINE_JOB_FINISHED,
               OnRecord<nwEngineJobFinished, nwDecodeJobFinished, &Listener::OnJobFinished>, this);
  d.AddHandler(kEngineCategory, ENGINE_JOB_ERROR,
               OnRecord<nwEngineJobError, nwDecodeJobError, &Listener::OnJobError>, this);
  d.AddHandler(kEngineCategory, ENGINE_NOTICE,
               OnRecord<nwEngineJobNotice, nwDecodeJobNotice, &Listener::OnJobNotice>, this);
  d.AddHandler(kEngineCategory, ENGINE_NETWORK_BAD, OnNetworkSignal<&Listener::OnNetworkBad>, this);
  d.AddHandler(kEngineCategory, ENGINE_NETWORK_RESTORED, OnNetworkSignal<&Listener::OnNetworkRestored>, this);
  d.AddHandler(kEngineCategory, ENGINE_RESUME_QUERY, OnResumeQueryMessage, this);
}
