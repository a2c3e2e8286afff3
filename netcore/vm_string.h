// vmCString: the network core's byte string. Up to three characters live inside the
// object; longer text lives in a heap block of exactly length + 1 bytes. The length
// doubles as the block's capacity, so a shorter assignment reuses the block and any
// heap append reallocates.
#pragma once
#include <cstdint>

// Modes of Assign: a C string, or exactly `count` bytes.
constexpr uint16_t VM_STR_CSTRING = 1;
constexpr uint16_t VM_STR_COUNTED = 2;
// Modes of Append: a C string, or exactly `count` bytes.
constexpr uint16_t VM_STR_APPEND_CSTRING = 3;
constexpr uint16_t VM_STR_APPEND_COUNTED = 4;

class vmCString {
 public:
  // The most characters kept inside the object.
  static constexpr uint32_t kInlineMax = 3;
  // CopyRangeTo copies nothing when asked for more than this.
  static constexpr uint32_t kMaxRange = 0x100000;

  vmCString() = default;
  // Copies every byte of the source, embedded NULs included.
  vmCString(const vmCString& other);
  vmCString& operator=(const vmCString& other);
  virtual ~vmCString();

  // Text that begins with a NUL byte (or is null) empties the string, in every mode;
  // a mode other than the two above assigns 0 bytes.
  void Assign(const void* text, uint16_t mode, uint32_t count);
  // Assigns the other string's C string: its text stops at an embedded NUL.
  void AssignString(const vmCString& other);
  // Null text, or a mode other than the two above, changes nothing.
  void Append(const char* text, uint16_t mode, uint32_t count);
  // Appends up to count characters from position on to out (stopping at an embedded
  // NUL) and answers how many were taken from this string.
  uint32_t CopyRangeTo(vmCString& out, uint32_t position, uint32_t count) const;
  vmCString Mid(uint32_t position, uint32_t count) const;
  void Clear();

  // Never null: an empty string gives an empty C string.
  const char* c_str() const;
  uint32_t GetLength() const { return length_; }

 private:
  bool OnHeap() const { return length_ > kInlineMax; }
  void CopyFrom(const vmCString& other);
  void StoreInline(const char* bytes, uint32_t n);

  uint32_t length_ = 0;
  union {
    char* heap_;
    char inline_[kInlineMax + 1];
  } storage_ = {};
};
