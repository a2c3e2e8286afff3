// The small text helpers the HTTP code is built from: reading a line, splitting at a
// character, tokenising, and parsing unsigned decimal numbers. Bytes only: nothing
// here interprets multi-byte characters.
#pragma once
#include <cstdint>

#include "netcore/ptr_list.h"
#include "netcore/vm_string.h"

// A list of heap copies of tokens, in order. It owns the copies and frees them when
// cleared or destroyed.
class vmCTokenList {
 public:
  vmCTokenList() = default;
  ~vmCTokenList() { Clear(); }
  vmCTokenList(const vmCTokenList&) = delete;
  vmCTokenList& operator=(const vmCTokenList&) = delete;

  // Appends a NUL-terminated copy of the count bytes at text.
  void Append(const char* text, uint32_t count);
  void Clear();
  int Count() const { return list_.Count(); }
  // Null past the end.
  const char* At(int index);

 private:
  vmCPtrList list_;
};

// Reads the line that starts at *position into line, advancing *position past it.
// '\r' is dropped; '\n' ends the line and answers true. Reaching the end of the text
// answers false, leaving the unterminated rest in line. An empty text or a negative
// position answers false at once without touching line.
bool ReadLine(const char* text, int* position, vmCString& line);

// Splits at the first separator: left is what stands before it, right what follows.
// False for an empty text or when the separator does not occur.
bool SplitAt(const vmCString& text, char separator, vmCString& left, vmCString& right);

// Fills list with every maximal run of characters free of the delimiter, in order;
// leading, trailing and repeated delimiters make no empty tokens.
void Tokenize(const char* text, char delimiter, vmCTokenList& list);

// The value of the leading ASCII digits; 0 when there are none. No sign, no spaces, and
// no overflow check: the value wraps.
uint32_t ParseDecimal32(const char* text);
uint64_t ParseDecimal64(const char* text);
