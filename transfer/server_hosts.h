// The maker's servers that the library talks to. They are build constants: the build
// gives their values (see server_hosts.cpp); a program may link a definition of its own
// (the launcher's test build points them at loopback servers).
#pragma once
#include <cstdint>

// The engine update server.
extern const char kUpdateServerHost[];
extern const uint16_t kUpdateServerPort;
// The agent server that direct transfers are reported to.
extern const char kAgentServerHost[];
extern const uint16_t kAgentServerPort;
