// What every fuzz target shares: a broken promise of the code under test is reported and
// turned into a crash, so that libFuzzer keeps the input that showed it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline void Require(bool ok, const char* promise) {
  if (ok) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

inline std::string TextOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
