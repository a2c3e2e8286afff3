/*
 * Parses "--name=value" arguments against a table of option names, inclusive bounds and setters.
 * Arguments are handled in order, and the first unknown or out-of-range one stops parsing with an
 * error. Options stored before that failure stay in the config.
 */
#include "engine/engine_config.h"

#include <cstdlib>

namespace {

struct Option {
  const char* name;
  int64_t low;
  int64_t high;
  // Casts the checked value to the field's type; the bounds in the table keep each cast in range.
  void (*store)(EngineConfig*, int64_t);
};

// Each bound fits its field, for example a port of at most 65535 for a uint16_t.
const Option kOptions[] = {
    {"port", 1, 65535, [](EngineConfig* c, int64_t v) { c->port = static_cast<uint16_t>(v); }},
    {"idle-exit-ms", 100, 86400000, [](EngineConfig* c, int64_t v) { c->idleExitMs = static_cast<uint32_t>(v); }},
    {"connections", 1, 16, [](EngineConfig* c, int64_t v) { c->connections = static_cast<uint32_t>(v); }},
    {"min-segment", 4096, int64_t(1) << 40, [](EngineConfig* c, int64_t v) { c->minSegment = v; }},
    {"normal-rate", 1024, 1 << 30, [](EngineConfig* c, int64_t v) { c->normalRate = static_cast<uint32_t>(v); }},
    {"stall-ms", 100, 600000, [](EngineConfig* c, int64_t v) { c->stallMs = static_cast<uint32_t>(v); }},
    {"connect-ms", 100, 600000, [](EngineConfig* c, int64_t v) { c->connectMs = static_cast<uint32_t>(v); }},
    {"tries", 1, 1000, [](EngineConfig* c, int64_t v) { c->triesPerMirror = static_cast<uint32_t>(v); }},
    {"retry-pause-ms", 0, 600000, [](EngineConfig* c, int64_t v) { c->retryPauseMs = static_cast<uint32_t>(v); }},
    {"network-bad-ms", 100, 600000, [](EngineConfig* c, int64_t v) { c->networkBadMs = static_cast<uint32_t>(v); }},
};

bool ParseNumber(const std::string& text, int64_t* out) {
  // Digits only, so a sign, a space or "-1" is rejected. At most 15 digits stays far below the
  // int64 limit, so strtoll cannot overflow.
  if (text.empty() || text.size() > 15) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

bool ParseEngineArgs(const std::vector<std::string>& args, EngineConfig* config, std::string* error) {
  for (const std::string& arg : args) {
    size_t equals = arg.find('=');
    const Option* option = nullptr;
    // An option needs the "--" prefix and an '='. For "--port=80", equals is 6, and the four
    // characters from index 2 are compared with "port".
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos)
      for (const Option& o : kOptions)
        if (arg.compare(2, equals - 2, o.name) == 0 && equals - 2 == std::string(o.name).size()) option = &o;
    int64_t value = 0;
    // A null option short-circuits the test before substr runs. The value is then checked against
    // the option's inclusive bounds.
    if (!option || !ParseNumber(arg.substr(equals + 1), &value) || value < option->low || value > option->high) {
      *error = "unknown or out-of-range option: " + arg;
      return false;
    }
    option->store(config, value);
  }
  return true;
}
