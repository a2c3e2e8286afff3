// Letter case of ASCII only: bytes of the Korean code page must pass unchanged.
#pragma once
#include <string>

inline std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}
