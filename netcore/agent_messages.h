// The messages of the agent server's protocol: the report the client sends and the
// server's one-byte reply. Pure; nwCAgentLayer moves the bytes over the connection.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint16_t kAgentPort = 54547;
constexpr uint16_t kAgentCategory = 0x0300;
constexpr uint16_t kAgentReportCommand = 154;
constexpr uint16_t kAgentReplyCommand = 131;
// One report record on the wire.
constexpr uint32_t kAgentRecordSize = 298;

// The payload of message 154: the record count, then the records as they are; false
// when the records would not fit in one message.
bool nwEncodeAgentReports(uint32_t count, const void* records, std::vector<uint8_t>* out);
// The status byte of a reply; false for an empty payload.
bool nwDecodeAgentReply(const void* payload, uint32_t length, uint8_t* status);
