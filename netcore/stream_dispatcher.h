// nwCStreamDispatcher: cuts a connection's byte stream into framed messages and calls
// the handler registered for each (category, command), or offers the raw bytes to one
// raw handler. Every layer embeds one; a connection without layers may create its own.
#pragma once
#include <cstdint>

#include "netcore/component.h"
#include "netcore/framing.h"
#include "netcore/ptr_list.h"

// Framed message callback: one whole payload.
using nwFramedCallback = void (*)(const void* payload, uint32_t length, void* user);
// Raw callback: offered every byte received; answers how many it consumed.
using nwRawCallback = uint32_t (*)(const void* data, uint32_t length, void* user);

class nwCStreamDispatcher : public vmCComponent {
 public:
  nwCStreamDispatcher() = default;
  ~nwCStreamDispatcher() override;
  nwCStreamDispatcher(const nwCStreamDispatcher&) = delete;
  nwCStreamDispatcher& operator=(const nwCStreamDispatcher&) = delete;

  virtual vmResult AddHandler(uint16_t category, uint32_t command, nwFramedCallback callback, void* user);
  virtual vmResult Feed(const uint8_t* data, uint32_t length, uint32_t* consumed);
  void AddRawHandler(nwRawCallback callback, void* user);

  // Dispatches every complete message (or offers raw bytes until none are taken) and
  // answers the bytes consumed. Nothing is consumed once stopped or failed.
  uint32_t FeedLoop(const uint8_t* data, uint32_t length);
  void Stop() { stopped_ = true; }
  // A handler found a message it cannot read: nothing after it is dispatched, and the
  // layer closes the connection as for any broken stream.
  void Fail() { failed_ = true; }
  // A peer announced a message longer than any of the protocols, or a handler refused
  // one: the stream is broken.
  bool Failed() const { return failed_; }

 private:
  struct Handler {
    bool raw;
    uint16_t category;
    uint32_t command;
    nwFramedCallback framed;
    nwRawCallback rawCallback;
    void* user;
  };

  // One pass over the handlers; answers the bytes it advanced.
  uint32_t DispatchOne(const uint8_t* data, uint32_t length);

  uint8_t lastHeader_[kFrameHeaderSize] = {};
  vmCPtrListOf<Handler> handlers_;
  bool rawMode_ = false;
  bool stopped_ = false;
  bool failed_ = false;
};
