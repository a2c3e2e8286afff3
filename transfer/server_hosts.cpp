// Definitions of the server constants from the build's settings (QZT_UPDATE_HOST,
// QZT_UPDATE_PORT, QZT_AGENT_HOST, QZT_AGENT_PORT). This file defines nothing else, so a
// program that links its own definitions never pulls it in as well.
#include "transfer/server_hosts.h"

const char kUpdateServerHost[] = QZT_UPDATE_HOST;
const uint16_t kUpdateServerPort = QZT_UPDATE_PORT;
const char kAgentServerHost[] = QZT_AGENT_HOST;
const uint16_t kAgentServerPort = QZT_AGENT_PORT;
