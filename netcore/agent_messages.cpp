/*
 * Builds the report payload and reads the reply's status byte.
 */
#include "netcore/agent_messages.h"

#include "netcore/framing.h"
#include "netcore/wire_bytes.h"

bool nwEncodeAgentReports(uint32_t count, const void* records, std::vector<uint8_t>* out) {
  // Computed in 64 bits so a huge count cannot wrap: 10 records give 4 + 2980 = 2984 bytes.
  uint64_t length = 4 + static_cast<uint64_t>(count) * kAgentRecordSize;
  if ((count > 0 && !records) || length > kMaxFramePayload) return false;
  nwCWireWriter payload;
  payload.U32(count);
  payload.Bytes(records, static_cast<uint32_t>(length - 4));
  *out = payload.Take();
  return true;
}

bool nwDecodeAgentReply(const void* payload, uint32_t length, uint8_t* status) {
  nwCWireReader in(payload, length);
  return in.U8(status);
}
