/*
 * Keeps a sorted list of disjoint half-open byte ranges. Add merges overlapping or touching ranges
 * into one, and Covered sums their lengths. Missing lists the gaps below a size, and SplitRanges
 * cuts ranges into pieces of at least minSize.
 */
#include "engine/byte_ranges.h"

#include <algorithm>

void CRangeSet::Add(int64_t start, int64_t end) {
  if (end <= start) return;
  std::vector<ByteRange> merged;
  ByteRange adding{start, end};
  bool placed = false;
  for (const ByteRange& r : ranges_) {
    if (r.end < adding.start) {
      merged.push_back(r);
    } else if (adding.end < r.start) {
      // Example: with [0,10) and [20,30) held, adding [10,20) absorbs both neighbours and leaves
      // [0,30).
      if (!placed) merged.push_back(adding), placed = true;
      merged.push_back(r);
    } else {
      adding.start = std::min(adding.start, r.start);
      adding.end = std::max(adding.end, r.end);
    }
  }
  if (!placed) merged.push_back(adding);
  ranges_.swap(merged);
}

int64_t CRangeSet::Covered() const {
  int64_t total = 0;
  for (const ByteRange& r : ranges_) total += r.Length();
  return total;
}

std::vector<ByteRange> CRangeSet::Missing(int64_t size) const {
  std::vector<ByteRange> missing;
  int64_t at = 0;
  for (const ByteRange& r : ranges_) {
    if (r.start >= size) break;
    // Example: [10,20) and [30,40) with size 35 give [0,10) and [20,30).
    if (r.start > at) missing.push_back({at, r.start});
    at = std::max(at, r.end);
  }
  if (at < size) missing.push_back({at, size});
  return missing;
}

std::vector<ByteRange> SplitRanges(const std::vector<ByteRange>& ranges, uint32_t count, int64_t minSize) {
  int64_t total = 0;
  for (const ByteRange& r : ranges) total += r.Length();
  // Example: [0,1000), count 4, minSize 300 gives wanted 3 and pieceLength 334. 1000 / 334 = 2
  // parts, [0,500) and [500,1000). An empty input yields no pieces.
  int64_t wanted = std::max<int64_t>(1, std::min<int64_t>(count, total / std::max<int64_t>(1, minSize)));
  int64_t pieceLength = std::max<int64_t>(minSize, (total + wanted - 1) / wanted);
  std::vector<ByteRange> pieces;
  for (const ByteRange& r : ranges) {
    int64_t parts = std::max<int64_t>(1, r.Length() / pieceLength);
    for (int64_t i = 0; i < parts; ++i)
      pieces.push_back({r.start + r.Length() * i / parts, r.start + r.Length() * (i + 1) / parts});
  }
  return pieces;
}
