/*
 * Byte-level helpers that copy tokens to the heap, read CR/LF lines, split at a separator and
 * parse unsigned decimals.
 */
#include "netcore/text_utils.h"

#include <cstring>

void vmCTokenList::Append(const char* text, uint32_t count) {
  char* copy = new char[count + 1];
  std::memcpy(copy, text, count);
  copy[count] = '\0';
  list_.Append(copy);
}

void vmCTokenList::Clear() {
  // Each copy was made with new[], so it is freed here with delete[] before the nodes are cleared.
  for (vmCPtrList::Node* n = list_.Head(); n; n = n->next) delete[] static_cast<char*>(n->payload);
  list_.Clear();
}

const char* vmCTokenList::At(int index) { return static_cast<const char*>(list_.At(index)); }

bool ReadLine(const char* text, int* position, vmCString& line) {
  if (!text || !position || text[0] == '\0' || *position < 0) return false;
  line.Clear();
  // A position past the end of the text reads nothing rather than beyond it.
  const size_t length = std::strlen(text);
  // For "ab\r\ncd" from position 0, the first call gives "ab", position 4 and true; the next gives
  // "cd", position 6 and false.
  while (static_cast<size_t>(*position) < length) {
    const char c = text[(*position)++];
    if (c == '\n') return true;
    if (c != '\r') line.Append(&c, VM_STR_APPEND_COUNTED, 1);
  }
  return false;
}

bool SplitAt(const vmCString& text, char separator, vmCString& left, vmCString& right) {
  const uint32_t length = text.GetLength();
  if (length == 0) return false;
  const char* start = text.c_str();
  // memchr searches only the counted length, so "Host: x" split at ':' gives "Host" and " x".
  const char* found = static_cast<const char*>(std::memchr(start, separator, length));
  if (!found) return false;
  const uint32_t index = static_cast<uint32_t>(found - start);
  left.Assign(start, VM_STR_COUNTED, index);
  right.Assign(found + 1, VM_STR_COUNTED, length - index - 1);
  return true;
}

void Tokenize(const char* text, char delimiter, vmCTokenList& list) {
  list.Clear();
  if (!text) return;
  const char* p = text;
  // For "a,,b," with ',' the tokens are "a" and "b"; after a trailing delimiter, start equals p,
  // so nothing is appended.
  while (*p) {
    while (*p == delimiter) ++p;
    const char* start = p;
    while (*p && *p != delimiter) ++p;
    if (p > start) list.Append(start, static_cast<uint32_t>(p - start));
  }
}

namespace {

template <class T>
T ParseDecimal(const char* text) {
  T value = 0;
  // Unsigned arithmetic wraps, so "4294967296" gives 0 as a uint32_t, and "12ab" gives 12.
  for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<T>(*p - '0');
  return value;
}

}  // namespace

uint32_t ParseDecimal32(const char* text) { return ParseDecimal<uint32_t>(text); }

uint64_t ParseDecimal64(const char* text) { return ParseDecimal<uint64_t>(text); }
