// Byte ranges of a file: what is on disk already and what is still to fetch. Ranges are
// half-open [start, end). The set keeps its ranges sorted and merged.
#pragma once
#include <cstdint>
#include <vector>

struct ByteRange {
  int64_t start;
  int64_t end;
  int64_t Length() const { return end - start; }
};

class CRangeSet {
 public:
  void Add(int64_t start, int64_t end);
  void Clear() { ranges_.clear(); }
  int64_t Covered() const;
  // The parts of [0, size) the set does not cover, in order.
  std::vector<ByteRange> Missing(int64_t size) const;
  const std::vector<ByteRange>& Ranges() const { return ranges_; }

 private:
  std::vector<ByteRange> ranges_;
};

// Cuts ranges into pieces for parallel connections: about `count` pieces over the whole,
// none shorter than minSize unless its range is; a range is cut into near-equal parts.
std::vector<ByteRange> SplitRanges(const std::vector<ByteRange>& ranges, uint32_t count, int64_t minSize);
