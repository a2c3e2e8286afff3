/*
 * Handlers are kept in the order they were registered. Feed and FeedLoop give each complete frame,
 * or every raw byte, to the first handler that fits, and report how many bytes the caller may
 * drop.
 */
#include "netcore/stream_dispatcher.h"

#include <cstring>

nwCStreamDispatcher::~nwCStreamDispatcher() {
  while (Handler* h = handlers_.First()) {
    handlers_.Remove(h);
    delete h;
  }
}

vmResult nwCStreamDispatcher::AddHandler(uint16_t category, uint32_t command, nwFramedCallback callback,
                                         void* user) {
  handlers_.Append(new Handler{false, category, command, callback, nullptr, user});
  return NW_OK;
}

void nwCStreamDispatcher::AddRawHandler(nwRawCallback callback, void* user) {
  handlers_.Append(new Handler{true, 0, 0, nullptr, callback, user});
  rawMode_ = true;
}

vmResult nwCStreamDispatcher::Feed(const uint8_t* data, uint32_t length, uint32_t* consumed) {
  uint32_t n = FeedLoop(data, length);
  if (consumed) *consumed = n;
  return NW_OK;
}

uint32_t nwCStreamDispatcher::FeedLoop(const uint8_t* data, uint32_t length) {
  uint32_t total = 0;
  // A handler that calls Stop or Fail ends the loop before the next message is dispatched.
  while (data && length > 0 && !stopped_ && !failed_) {
    uint32_t advanced = DispatchOne(data, length);
    if (advanced == 0) break;
    data += advanced;
    length -= advanced;
    total += advanced;
  }
  return total;
}

uint32_t nwCStreamDispatcher::DispatchOne(const uint8_t* data, uint32_t length) {
  nwFrameHeader header{};
  if (!rawMode_) {
    if (length < kFrameHeaderSize) return 0;
    std::memcpy(lastHeader_, data, kFrameHeaderSize);
    header = nwReadFrameHeader(data);
    // An oversize length marks the stream failed, so no later Feed dispatches anything.
    if (header.payloadLength > kMaxFramePayload) {
      failed_ = true;
      return 0;
    }
    // Waits for the rest of the message: with 30 bytes buffered and 40 payload bytes announced, 0
    // is answered and the bytes stay with the caller for a later Feed.
    if (header.payloadLength > length - kFrameHeaderSize) return 0;
  }
  for (Handler* h : handlers_) {
    if (h->raw) {
      uint32_t taken = h->rawCallback(data, length, h->user);
      // Clamped so that a raw handler cannot make the loop advance past the end of the data.
      return taken > length ? length : taken;
    }
    if (!rawMode_ && h->category == header.category && h->command == header.command) {
      h->framed(data + kFrameHeaderSize, header.payloadLength, h->user);
      return kFrameHeaderSize + header.payloadLength;
    }
  }
  // A complete message nobody handles is skipped whole, so the stream stays in step.
  return rawMode_ ? 0 : kFrameHeaderSize + header.payloadLength;
}
