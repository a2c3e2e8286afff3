/*
 * Builds the scripted replies: HTTP headers, patterned bodies and a framed agent message.
 */
#include "tests/downloadlib/cdn_answers.h"

#include <cstdint>
#include <vector>

#include "netcore/framing.h"

std::string Headers(size_t length) { return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"; }

std::string Body(size_t n, char seed) {
  std::string s(n, '\0');
  // Only i * 7 is reduced mod 251 before seed is added; for example, i = 40 gives seed + 29.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 251);
  return s;
}

std::string AgentReply() {
  std::vector<uint8_t> m = nwBuildFramedMessage(768, 131, "\x01", 1);
  return std::string(m.begin(), m.end());
}
