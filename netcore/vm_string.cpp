#include "netcore/vm_string.h"

#include <cstring>
#include <string>

vmCString::vmCString(const vmCString& other) { CopyFrom(other); }

vmCString& vmCString::operator=(const vmCString& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

vmCString::~vmCString() { Clear(); }

void vmCString::CopyFrom(const vmCString& other) {
  if (!other.OnHeap()) {
    StoreInline(other.storage_.inline_, other.length_);
    return;
  }
  // Every byte, embedded NULs included: Assign would take a text that begins with a NUL
  // for an empty one.
  char* block = new char[other.length_ + 1];
  std::memcpy(block, other.c_str(), other.length_ + 1);
  Clear();
  storage_.heap_ = block;
  length_ = other.length_;
}

void vmCString::StoreInline(const char* bytes, uint32_t n) {
  // The bytes may lie in the block about to be freed.
  char copy[kInlineMax + 1] = {};
  std::memcpy(copy, bytes, n);
  Clear();
  std::memcpy(storage_.inline_, copy, sizeof copy);
  length_ = n;
}

void vmCString::Assign(const void* text, uint16_t mode, uint32_t count) {
  const char* bytes = static_cast<const char*>(text);
  if (!bytes || bytes[0] == '\0') {
    Clear();
    return;
  }
  uint32_t n = 0;
  if (mode == VM_STR_CSTRING) n = static_cast<uint32_t>(std::strlen(bytes));
  if (mode == VM_STR_COUNTED) n = count;
  if (n <= kInlineMax) {
    StoreInline(bytes, n);
    return;
  }
  if (OnHeap() && length_ >= n && storage_.heap_) {
    std::memmove(storage_.heap_, bytes, n);
    storage_.heap_[n] = '\0';
    length_ = n;
    return;
  }
  char* block = new char[n + 1];
  std::memcpy(block, bytes, n);
  block[n] = '\0';
  Clear();
  storage_.heap_ = block;
  length_ = n;
}

void vmCString::AssignString(const vmCString& other) { Assign(other.c_str(), VM_STR_CSTRING, 0); }

void vmCString::Append(const char* text, uint16_t mode, uint32_t count) {
  if (!text) return;
  uint32_t added = 0;
  if (mode == VM_STR_APPEND_CSTRING) added = static_cast<uint32_t>(std::strlen(text));
  if (mode == VM_STR_APPEND_COUNTED) added = count;
  if (added == 0) return;
  const uint32_t m = length_ + added;
  if (m <= kInlineMax) {
    std::memmove(storage_.inline_ + length_, text, added);
    storage_.inline_[m] = '\0';
    length_ = m;
    return;
  }
  // The old text is copied before its block is freed: text may point into it.
  char* block = new char[m + 1];
  std::memcpy(block, c_str(), length_);
  std::memcpy(block + length_, text, added);
  block[m] = '\0';
  Clear();
  storage_.heap_ = block;
  length_ = m;
}

uint32_t vmCString::CopyRangeTo(vmCString& out, uint32_t position, uint32_t count) const {
  if (count > kMaxRange || position > length_) return 0;
  if (count > length_ - position) count = length_ - position;
  // A NUL-terminated copy: the append stops at an embedded NUL, and out may be this string.
  const std::string piece(c_str() + position, count);
  out.Append(piece.c_str(), VM_STR_APPEND_CSTRING, 0);
  return count;
}

vmCString vmCString::Mid(uint32_t position, uint32_t count) const {
  vmCString part;
  CopyRangeTo(part, position, count);
  return part;
}

void vmCString::Clear() {
  if (OnHeap()) delete[] storage_.heap_;
  storage_.heap_ = nullptr;
  length_ = 0;
}

const char* vmCString::c_str() const {
  return OnHeap() && storage_.heap_ ? storage_.heap_ : storage_.inline_;
}
