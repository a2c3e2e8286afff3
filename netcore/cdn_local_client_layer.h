// nwCCDNLocalClientLayer: the client side of the local download engine's protocol. The
// engine downloader pushes it on a connection to 127.0.0.1:38006, gives it a listener,
// sends the client name and the jobs through it, and hears the engine's messages as
// decoded records. Texts in the records live only during the listener call.
#pragma once
#include <cstdint>

#include "netcore/counted_layer.h"
#include "netcore/engine_messages.h"

// Calls arrive on the thread that drives the network core (the worker thread) with the
// network lock held. Inside any call the listener may close the connection and may
// detach itself (SetListener(null, 0)); once detached it hears nothing more, so its
// owner may then delete it in the same call. It never releases the connection there:
// the garbage collector does (nwReleaseConnection).
// Every call but OnResumeQuery carries the context value given with the listener.
class nwICDNLocalClientEventListener {
 public:
  virtual void OnEngineConnected(int ctx) = 0;
  virtual void OnJobAccepted(int ctx, const nwEngineJobAccepted& message) = 0;
  virtual void OnJobError(int ctx, const nwEngineJobError& message) = 0;
  virtual void OnJobProgress(int ctx, const nwEngineJobProgress& message) = 0;
  virtual void OnFileCompleted(int ctx, const nwEngineFileCompleted& message) = 0;
  virtual void OnFileCompletedAs(int ctx, const nwEngineFileCompleted& message) = 0;
  virtual void OnJobFinished(int ctx, const nwEngineJobFinished& message) = 0;
  virtual void OnJobNotice(int ctx, const nwEngineJobNotice& message) = 0;
  virtual void OnNetworkBad(int ctx) = 0;
  virtual void OnNetworkRestored(int ctx) = 0;
  virtual void OnEngineClosed(int ctx) = 0;
  // The close that follows arrives as OnEngineClosed.
  virtual void OnEngineConnectFailed(int ctx) = 0;
  virtual void OnResumeQuery(uint32_t jobId) = 0;

 protected:
  ~nwICDNLocalClientEventListener() = default;
};

// Each Send queues one message on the connection (sent once it is connected, in call
// order) and answers NW_OK. Texts longer than their fields are cut to leave the NUL.
class vmICDNLocalClientLayer : public vmIUnknown {
 public:
  // A null listener silences every callback.
  virtual vmResult SetListener(nwICDNLocalClientEventListener* listener, int ctx) = 0;
  // 1 normal, 2 high speed.
  virtual vmResult SendJobMode(uint32_t mode) = 0;
  virtual vmResult SendJobKey(const char* key) = 0;
  virtual vmResult SendFileList(const nwEngineFileList* list) = 0;
  virtual vmResult SendCancel(uint32_t jobId, uint32_t engineJobId) = 0;
  virtual vmResult SendClientName(const char* name) = 0;
  virtual vmResult SendJobByte(uint32_t jobId, uint32_t engineJobId, uint8_t value) = 0;
  virtual vmResult SendJobHandle(uint32_t jobId) = 0;
  virtual vmResult SendResumeAnswer(uint32_t engineJobId, uint32_t jobId, uint8_t answer, uint8_t flag) = 0;
};

class nwCCDNLocalClientLayer : public nwCCountedLayer<vmICDNLocalClientLayer> {
 public:
  nwCCDNLocalClientLayer();
  ~nwCCDNLocalClientLayer() override;

  vmResult SetListener(nwICDNLocalClientEventListener* listener, int ctx) override;
  vmResult SendJobMode(uint32_t mode) override;
  vmResult SendJobKey(const char* key) override;
  vmResult SendFileList(const nwEngineFileList* list) override;
  vmResult SendCancel(uint32_t jobId, uint32_t engineJobId) override;
  vmResult SendClientName(const char* name) override;
  vmResult SendJobByte(uint32_t jobId, uint32_t engineJobId, uint8_t value) override;
  vmResult SendJobHandle(uint32_t jobId) override;
  vmResult SendResumeAnswer(uint32_t engineJobId, uint32_t jobId, uint8_t answer, uint8_t flag) override;

  bool OnConnected() override;
  void OnCloseNotify() override;
  bool OnConnectFailed() override;
  void RegisterHandlers() override;

 private:
  using Listener = nwICDNLocalClientEventListener;
  template <class Record>
  using Decoder = bool (*)(const void* payload, uint32_t length, Record* out);

  // Decodes one engine message and hands the record to the listener slot. A payload
  // the decoder refuses reaches nobody and breaks the stream: the engine is faulty, and
  // the connection is closed as for any other engine fault.
  template <class Record, Decoder<Record> decode, void (Listener::*slot)(int, const Record&)>
  static void OnRecord(const void* payload, uint32_t length, void* self);
  template <void (Listener::*slot)(int)>
  static void OnNetworkSignal(const void* payload, uint32_t length, void* self);
  static void OnResumeQueryMessage(const void* payload, uint32_t length, void* self);

  vmResult SendPayload(nwEngineCommand command, const std::vector<uint8_t>& payload);

  Listener* listener_ = nullptr;
  int ctx_ = 0;
};
