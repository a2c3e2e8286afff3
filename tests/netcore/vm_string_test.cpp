/*
 * Checks vmCString's storage and its Assign, Append, copy and range operations. Global array new
 * and delete are replaced to count heap blocks, and a string counts as inline when c_str points
 * into the object itself. Text of up to three characters lives inline, and longer text lives in a
 * heap block of exactly its length plus one. A block is reused only for text that is no longer
 * than the current length. The tests also show how each mode treats counts, NULs, null text and
 * unknown modes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "netcore/vm_string.h"

// vmCString allocates its blocks with new[]; counting those calls shows when it touches
// the heap and how large a block it asks for.
namespace {
// These counters are atomic because the replaced operator new[] below serves every thread in the
// program.
std::atomic<int> g_arrayNews{0};
std::atomic<size_t> g_lastArraySize{0};
}  // namespace

// Every new[] in the process passes through here. A zero-byte request asks malloc for one byte so
// that it still gets a pointer, and failure throws bad_alloc as the standard requires.
void* operator new[](size_t size) {
  ++g_arrayNews;
  g_lastArraySize = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms must release with free to match the malloc above.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Takes a snapshot of the counter when constructed; Allocations is the number of new[] calls since
// then. LastSize reports the latest call anywhere in the process.
class HeapWatch {
 public:
  HeapWatch() : start_(g_arrayNews) {}
  int Allocations() const { return g_arrayNews - start_; }
  size_t LastSize() const { return g_lastArraySize; }

 private:
  int start_;
};

bool StoredInline(const vmCString& s) {
  const char* p = s.c_str();
  const char* self = reinterpret_cast<const char*>(&s);
  return p >= self && p < self + sizeof s;
}

// Uses GetLength rather than stopping at the first NUL, so embedded NULs are compared too.
std::string Bytes(const vmCString& s) { return std::string(s.c_str(), s.GetLength()); }

TEST(VmString, NewStringIsEmptyAndInline) {
  vmCString s;
  EXPECT_EQ(0u, s.GetLength());
  ASSERT_NE(nullptr, s.c_str());
  EXPECT_STREQ("", s.c_str());
  EXPECT_TRUE(StoredInline(s));
}

TEST(VmString, ThreeCharactersStayInlineAndFourGoToAnExactBlock) {
  vmCString s;
  HeapWatch heap;
  s.Assign("abc", VM_STR_CSTRING, 0);
  EXPECT_EQ(0, heap.Allocations());
  EXPECT_TRUE(StoredInline(s));
  EXPECT_STREQ("abc", s.c_str());

  s.Assign("abcd", VM_STR_CSTRING, 0);
  EXPECT_EQ(1, heap.Allocations());
  // Four characters plus the terminator give a block of exactly 5 bytes, with no extra capacity.
  EXPECT_EQ(5u, heap.LastSize());
  EXPECT_FALSE(StoredInline(s));
  EXPECT_STREQ("abcd", s.c_str());

  s.Assign("xyz", VM_STR_CSTRING, 0);
  EXPECT_TRUE(StoredInline(s));
  EXPECT_STREQ("xyz", s.c_str());
  EXPECT_EQ(3u, s.GetLength());
}

TEST(VmString, ShorterAssignmentReusesTheBlockLongerOneAllocates) {
  vmCString s;
  s.Assign("0123456789", VM_STR_CSTRING, 0);
  const char* block = s.c_str();
  HeapWatch heap;
  s.Assign("abcdefgh", VM_STR_CSTRING, 0);
  EXPECT_EQ(0, heap.Allocations());
  EXPECT_EQ(block, s.c_str());
  EXPECT_EQ(8u, s.GetLength());
  EXPECT_STREQ("abcdefgh", s.c_str());

  // The length is the only capacity the string remembers.
  s.Assign("abcdefghijk", VM_STR_CSTRING, 0);
  EXPECT_EQ(1, heap.Allocations());
  // After the shorter assignment the remembered length is 8, so 11 characters need a new block of
  // 11 + 1 = 12 bytes, even though the old block held 10.
  EXPECT_EQ(12u, heap.LastSize());
  EXPECT_STREQ("abcdefghijk", s.c_str());
}

struct AssignCase {
  const char* name;
  const void* text;
  uint16_t mode;
  uint32_t count;
  std::string expected;
};

TEST(VmString, AssignModes) {
  const char leadingNul[] = {'\0', 'a', 'b', 'c', 'd', 'e'};
  const char innerNul[] = {'a', 'b', '\0', 'c', 'd'};
  const AssignCase cases[] = {
      {"C string ignores the count", "hello", VM_STR_CSTRING, 2, "hello"},
      {"counted takes exactly count bytes", "hello world", VM_STR_COUNTED, 5, "hello"},
      {"counted data beginning with NUL is empty", leadingNul, VM_STR_COUNTED, 6, ""},
      {"counted data keeps an inner NUL", innerNul, VM_STR_COUNTED, 5, std::string(innerNul, 5)},
      {"an unknown mode assigns nothing", "hello", 7, 5, ""},
      {"null text is empty", nullptr, VM_STR_COUNTED, 5, ""},
      {"empty C string is empty", "", VM_STR_CSTRING, 0, ""},
  };
  // Each case starts from "previous text", so a result of "" shows that the assignment replaced
  // the old text. The next check confirms a terminator at the new length.
  for (const AssignCase& c : cases) {
    vmCString s;
    s.Assign("previous text", VM_STR_CSTRING, 0);
    s.Assign(c.text, c.mode, c.count);
    EXPECT_EQ(c.expected, Bytes(s)) << c.name;
    EXPECT_EQ('\0', s.c_str()[s.GetLength()]) << c.name;
  }
}

TEST(VmString, AssignStringStopsAtAnEmbeddedNul) {
  const char innerNul[] = {'a', 'b', '\0', 'c', 'd'};
  vmCString source;
  source.Assign(innerNul, VM_STR_COUNTED, 5);
  vmCString target;
  // AssignString reads its source only up to the first NUL, unlike the copy constructor and copy
  // assignment below.
  target.AssignString(source);
  EXPECT_EQ("ab", Bytes(target));
}

TEST(VmString, CopiesKeepEveryByte) {
  const char innerNul[] = {'a', 'b', '\0', 'c', 'd'};
  vmCString heapSource;
  heapSource.Assign(innerNul, VM_STR_COUNTED, 5);
  // Copies take GetLength bytes, so the inner NUL survives, and a heap-backed source gets a
  // separate block.
  vmCString heapCopy(heapSource);
  EXPECT_EQ(std::string(innerNul, 5), Bytes(heapCopy));
  EXPECT_NE(heapSource.c_str(), heapCopy.c_str());

  vmCString inlineSource;
  inlineSource.Assign("ab", VM_STR_CSTRING, 0);
  vmCString inlineCopy(inlineSource);
  EXPECT_TRUE(StoredInline(inlineCopy));
  EXPECT_EQ("ab", Bytes(inlineCopy));

  // Assigning short text over a heap-backed string moves it back to inline storage.
  heapCopy = inlineSource;
  EXPECT_TRUE(StoredInline(heapCopy));
  EXPECT_EQ("ab", Bytes(heapCopy));
  inlineCopy = heapSource;
  EXPECT_EQ(std::string(innerNul, 5), Bytes(inlineCopy));
}

TEST(VmString, CopiesKeepALeadingNul) {
  const char leadingNul[] = {'\0', 'a', 'b', 'c', 'd'};
  vmCString source;
  // A counted Append keeps a leading NUL, whereas a counted Assign of data that begins with NUL
  // yields an empty string.
  source.Append(leadingNul, VM_STR_APPEND_COUNTED, 5);
  ASSERT_EQ(std::string(leadingNul, 5), Bytes(source));
  vmCString copy(source);
  EXPECT_EQ(std::string(leadingNul, 5), Bytes(copy));
  vmCString assigned;
  assigned.Assign("longer than the source", VM_STR_CSTRING, 0);
  assigned = source;
  EXPECT_EQ(std::string(leadingNul, 5), Bytes(assigned));
}

struct AppendCase {
  const char* name;
  const char* start;
  const char* text;
  uint16_t mode;
  uint32_t count;
  std::string expected;
  bool stillInline;
};

TEST(VmString, AppendModes) {
  const AppendCase cases[] = {
      {"one character onto three leaves inline storage", "abc", "d", VM_STR_APPEND_CSTRING, 0, "abcd", false},
      {"an empty C string changes nothing", "ab", "", VM_STR_APPEND_CSTRING, 0, "ab", true},
      {"a null text changes nothing", "ab", nullptr, VM_STR_APPEND_CSTRING, 0, "ab", true},
      {"a fit stays inline", "a", "bc", VM_STR_APPEND_CSTRING, 0, "abc", true},
      {"counted takes exactly count bytes", "ab", "cdef", VM_STR_APPEND_COUNTED, 1, "abc", true},
      {"heap onto heap", "abcd", "efgh", VM_STR_APPEND_CSTRING, 0, "abcdefgh", false},
      {"an unknown mode changes nothing", "abcd", "efgh", 9, 4, "abcd", false},
  };
  // "abc" plus "d" is four characters, one more than inline storage holds, so that case leaves
  // inline storage.
  for (const AppendCase& c : cases) {
    vmCString s;
    s.Assign(c.start, VM_STR_CSTRING, 0);
    s.Append(c.text, c.mode, c.count);
    EXPECT_EQ(c.expected, Bytes(s)) << c.name;
    EXPECT_EQ(c.stillInline, StoredInline(s)) << c.name;
  }
}

TEST(VmString, EveryHeapAppendReallocates) {
  vmCString s;
  s.Assign("abcd", VM_STR_CSTRING, 0);
  HeapWatch heap;
  s.Append("e", VM_STR_APPEND_CSTRING, 0);
  s.Append("f", VM_STR_APPEND_CSTRING, 0);
  EXPECT_EQ(2, heap.Allocations());
  // Each append allocates a new exact block: "abcdef" needs 6 + 1 = 7 bytes.
  EXPECT_EQ(7u, heap.LastSize());
  EXPECT_STREQ("abcdef", s.c_str());
}

TEST(VmString, AppendAndAssignOfItsOwnText) {
  vmCString s;
  s.Assign("abcdef", VM_STR_CSTRING, 0);
  // The source points into the string's own buffer, and the results show it is read correctly even
  // as that buffer is replaced or overwritten.
  s.Append(s.c_str(), VM_STR_APPEND_COUNTED, 3);
  EXPECT_STREQ("abcdefabc", s.c_str());
  s.Assign(s.c_str() + 2, VM_STR_COUNTED, 5);
  EXPECT_STREQ("cdefa", s.c_str());
  s.Assign(s.c_str() + 3, VM_STR_CSTRING, 0);
  EXPECT_STREQ("fa", s.c_str());
}

struct RangeCase {
  const char* name;
  uint32_t position;
  uint32_t count;
  uint32_t copied;
  std::string appended;
};

TEST(VmString, CopyRangeTo) {
  const RangeCase cases[] = {
      {"position at the length copies nothing", 6, 3, 0, ""},
      {"past the length copies nothing", 7, 1, 0, ""},
      {"the count is cut at the end", 2, 100, 4, "cdef"},
      {"a range inside", 1, 2, 2, "bc"},
      {"the largest allowed count", 0, 0x100000, 6, "abcdef"},
      {"more than 1 MiB copies nothing", 0, 1048577, 0, ""},
  };
  vmCString source;
  source.Assign("abcdef", VM_STR_CSTRING, 0);
  // CopyRangeTo appends rather than replaces, which is why each target starts as "x". The count is
  // cut at the end, so position 2 with count 100 copies 6 − 2 = 4 bytes. A count of 1048577, one
  // above the 0x100000 limit, copies nothing.
  for (const RangeCase& c : cases) {
    vmCString out;
    out.Assign("x", VM_STR_CSTRING, 0);
    EXPECT_EQ(c.copied, source.CopyRangeTo(out, c.position, c.count)) << c.name;
    EXPECT_EQ("x" + c.appended, Bytes(out)) << c.name;
  }
}

TEST(VmString, CopyRangeStopsAtAnEmbeddedNulButCountsTheRange) {
  const char innerNul[] = {'a', 'b', '\0', 'c', 'd'};
  vmCString source;
  source.Assign(innerNul, VM_STR_COUNTED, 5);
  vmCString out;
  // The return value is the clipped range length, 5 − 1 = 4, but the copy stops at the NUL at
  // index 2, so only "b" is appended.
  EXPECT_EQ(4u, source.CopyRangeTo(out, 1, 10));
  EXPECT_EQ("b", Bytes(out));
}

TEST(VmString, MidStartsFromAnEmptyString) {
  vmCString source;
  source.Assign("GET /index.html", VM_STR_CSTRING, 0);
  // Index 4 of "GET /index.html" is '/', so six characters give "/index". A start past the end
  // gives "".
  EXPECT_STREQ("/index", source.Mid(4, 6).c_str());
  EXPECT_STREQ("", source.Mid(40, 6).c_str());
}

}  // namespace
