/*
 * Serves an archive held in memory to the LZMA SDK's 7z decoder through its look-in stream
 * interface. The decoder holds only the pointer from Interface() and calls the static callbacks
 * through it, and each callback finds the object again through the Link. All callbacks share one
 * read position, which only Skip, Read and Seek move.
 */
#include "transfer/sevenzip_look_stream.h"

#include <cstring>

CMemoryLookInStream::CMemoryLookInStream(const uint8_t* data, int64_t length)
    : link_{{Look, Skip, Read, Seek}, this}, data_(data), length_(length > 0 ? length : 0) {}

CMemoryLookInStream* CMemoryLookInStream::Self(ILookInStreamPtr p) {
  // The interface pointer is the address of link_.stream, the first member of Link, so it is also
  // the address of the Link itself.
  return reinterpret_cast<const Link*>(p)->self;
}

size_t CMemoryLookInStream::Available(size_t wanted) const {
  const int64_t left = length_ - position_;
  // Example: wanting 10000 bytes with 3000 left gives 4096 first, then 3000.
  size_t n = wanted < kLookSize ? wanted : kLookSize;
  if (static_cast<int64_t>(n) > left) n = static_cast<size_t>(left);
  return n;
}

SRes CMemoryLookInStream::Look(ILookInStreamPtr p, const void** buffer, size_t* size) {
  CMemoryLookInStream* self = Self(p);
  *size = self->Available(*size);
  // A look copies but does not advance; the decoder consumes the bytes with a later Skip or Read.
  std::memcpy(self->buffer_, self->data_ + self->position_, *size);
  *buffer = self->buffer_;
  return SZ_OK;
}

SRes CMemoryLookInStream::Skip(ILookInStreamPtr p, size_t offset) {
  CMemoryLookInStream* self = Self(p);
  const int64_t left = self->length_ - self->position_;
  // A skip past the end stops at the end.
  self->position_ += static_cast<int64_t>(offset) < left ? static_cast<int64_t>(offset) : left;
  return SZ_OK;
}

SRes CMemoryLookInStream::Read(ILookInStreamPtr p, void* buffer, size_t* size) {
  CMemoryLookInStream* self = Self(p);
  *size = self->Available(*size);
  std::memcpy(buffer, self->data_ + self->position_, *size);
  self->position_ += static_cast<int64_t>(*size);
  return SZ_OK;
}

SRes CMemoryLookInStream::Seek(ILookInStreamPtr p, Int64* position, ESzSeek origin) {
  CMemoryLookInStream* self = Self(p);
  int64_t base = 0;
  if (origin == SZ_SEEK_CUR) base = self->position_;
  if (origin == SZ_SEEK_END) base = self->length_;
  // Targets from 0 to length_ are allowed, the end itself included; for example SZ_SEEK_END with
  // -10 on 100 bytes lands at 90, while +1 fails.
  if (*position < -base || *position > self->length_ - base) return SZ_ERROR_READ;
  self->position_ = base + *position;
  *position = self->position_;
  return SZ_OK;
}
