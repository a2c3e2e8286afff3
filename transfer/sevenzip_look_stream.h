// The 7z decoder's look-in stream over an archive in memory. Every look and read
// returns at most 4096 bytes from the current position; a look copies them into the
// stream's own 4096-byte buffer. Seeking past the end fails.
#pragma once
#include <7zTypes.h>

#include <cstddef>
#include <cstdint>

class CMemoryLookInStream {
 public:
  static constexpr size_t kLookSize = 4096;

  CMemoryLookInStream(const uint8_t* data, int64_t length);
  CMemoryLookInStream(const CMemoryLookInStream&) = delete;
  CMemoryLookInStream& operator=(const CMemoryLookInStream&) = delete;

  ILookInStreamPtr Interface() const { return &link_.stream; }
  int64_t Position() const { return position_; }

 private:
  // The decoder calls back with the interface pointer; the link leads to the object.
  struct Link {
    ILookInStream stream;
    CMemoryLookInStream* self;
  };

  static CMemoryLookInStream* Self(ILookInStreamPtr p);
  static SRes Look(ILookInStreamPtr p, const void** buffer, size_t* size);
  static SRes Skip(ILookInStreamPtr p, size_t offset);
  static SRes Read(ILookInStreamPtr p, void* buffer, size_t* size);
  static SRes Seek(ILookInStreamPtr p, Int64* position, ESzSeek origin);

  size_t Available(size_t wanted) const;

  Link link_;
  const uint8_t* data_;
  int64_t length_;
  int64_t position_ = 0;
  uint8_t buffer_[kLookSize];
};
