// What the scripted CDN and agent server answer in the library's download tests.
#pragma once
#include <cstddef>
#include <string>

// A 200 status line and a Content-Length header for a body of length bytes.
std::string Headers(size_t length);
// n bytes of a pattern that differs with seed, so a misplaced byte never matches.
std::string Body(size_t n, char seed);
// The agent server's framed 131 answer to a report.
std::string AgentReply();
