// The character references of the XML reader: element names are stored escaped, and
// names and values are decoded when they are queried.
#pragma once
#include <cstddef>
#include <string>

// '&' (unless a numeric reference follows), '<', '>', '"' and '\'' become references;
// every other byte is kept.
std::string EscapeXmlName(const std::string& raw);

// Decodes the five predefined references; a numeric reference is dropped together with
// the one character after its digits (normally the ';'), and a '&' that starts no
// reference stands for itself. Writes at most outSize - 1 bytes and a NUL, and answers
// how many bytes it wrote before the NUL.
size_t DecodeXmlText(const char* text, char* out, size_t outSize);
