// vmCString and the text helpers the HTTP code is built from. The string is driven by a
// sequence of operations read from the input and compared after each with a plain
// std::string that follows the documented rules; the helpers get the input as text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "netcore/text_utils.h"
#include "netcore/vm_string.h"

namespace {

// Keeps what a C-string reader sees: "ab\0c" becomes "ab", and a string without a NUL is returned
// whole.
std::string UpToNul(const std::string& s) { return s.substr(0, std::strlen(s.c_str())); }

// The byte just past the length must be the terminator, so c_str() can also be read as a C string.
void RequireSame(const vmCString& s, const std::string& model) {
  Require(s.GetLength() == model.size(), "the length is the model's");
  Require(std::memcmp(s.c_str(), model.data(), model.size()) == 0, "the bytes are the model's");
  Require(s.c_str()[model.size()] == '\0', "the text is NUL-terminated");
}

// s and other each have a model std::string. Every step reads an op, a byte string and two
// numbers, whatever the op, and after every step both strings are checked against their models.
void RunStringOperations(FuzzedDataProvider& in) {
  vmCString s, other;
  std::string model, otherModel;
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    const int op = in.ConsumeIntegralInRange(0, 8);
    const std::string bytes = in.ConsumeRandomLengthString(64);
    const uint32_t a = in.ConsumeIntegralInRange<uint32_t>(0, 80);
    const uint32_t b = in.ConsumeIntegralInRange<uint32_t>(0, 80);
    switch (op) {
      case 0:
        s.Assign(bytes.c_str(), VM_STR_CSTRING, 0);
        model = UpToNul(bytes);
        break;
      case 1: {
        const uint32_t count = std::min<uint32_t>(a, static_cast<uint32_t>(bytes.size()));
        s.Assign(bytes.data(), VM_STR_COUNTED, count);
        // A counted assign keeps NULs inside the source but gives an empty string when the source
        // is empty or starts with NUL: "ab\0cd" with a = 4 becomes "ab\0c", "\0ab" becomes "".
        model = bytes.empty() || bytes[0] == '\0' ? std::string() : bytes.substr(0, count);
        break;
      }
      case 2:
        s.Append(bytes.c_str(), VM_STR_APPEND_CSTRING, 0);
        model += UpToNul(bytes);
        break;
      case 3: {
        const uint32_t count = std::min<uint32_t>(a, static_cast<uint32_t>(bytes.size()));
        s.Append(bytes.data(), VM_STR_APPEND_COUNTED, count);
        // Unlike a counted assign, a counted append takes its bytes as they are, even a leading
        // NUL.
        model.append(bytes, 0, count);
        break;
      }
      case 4: {  // the string's own bytes appended to it
        // The source lies inside s's own buffer, which the append may move. at and count are
        // clamped to the string: with length 5 and a = 80, at is 5 and count 0.
        const uint32_t at = std::min<uint32_t>(a, s.GetLength());
        const uint32_t count = std::min<uint32_t>(b, s.GetLength() - at);
        s.Append(s.c_str() + at, VM_STR_APPEND_COUNTED, count);
        model += model.substr(at, count);
        break;
      }
      case 5: {
        const uint32_t taken = s.CopyRangeTo(other, a, b);
        const bool inRange = a <= model.size();
        // With model "hello", a = 3 and b = 10 the answer must be 2, and other gains "lo"; with a
        // past the end nothing is taken.
        Require(taken == (inRange ? std::min<uint32_t>(b, static_cast<uint32_t>(model.size()) - a) : 0),
                "CopyRangeTo answers what it took");
        if (inRange) otherModel += UpToNul(model.substr(a, b));
        break;
      }
      case 6: {
        vmCString part = s.Mid(a, b);
        // Mid takes the same window as CopyRangeTo: cut at a NUL, empty once a is past the end.
        RequireSame(part, a <= model.size() ? UpToNul(model.substr(a, b)) : std::string());
        break;
      }
      case 7:
        other = s;
        otherModel = model;
        break;
      case 8:
        s.AssignString(other);
        // Assigning from another vmCString is expected to stop at its first NUL.
        model = UpToNul(otherModel);
        break;
    }
    RequireSame(s, model);
    RequireSame(other, otherModel);
  }
  vmCString copy(s);
  RequireSame(copy, model);
}

void CheckHelpers(const std::string& text, char separator) {
  const char* c = text.c_str();
  const std::string plain = UpToNul(text);

  // ReadLine: the lines put together are the text without its CR and LF bytes.
  std::string joined, expected;
  for (char ch : plain)
    if (ch != '\r' && ch != '\n') expected += ch;
  vmCString line;
  int position = 0;
  bool more = true;
  // At most one call per byte plus one, so a ReadLine that never answers false cannot loop
  // forever.
  for (size_t lines = 0; more && lines <= plain.size(); ++lines) {
    more = ReadLine(c, &position, line);
    // The last call, the one answering false, still adds its line unless the text is empty.
    if (more || !plain.empty()) joined += line.c_str();
    Require(position >= 0 && static_cast<size_t>(position) <= plain.size(), "the position stays in the text");
  }
  Require(!more, "ReadLine ends at the end of the text");
  Require(joined == expected, "the lines hold every byte but CR and LF");

  // SplitAt: left, separator and right are the text again.
  vmCString whole, left, right;
  whole.Assign(text.data(), VM_STR_COUNTED, static_cast<uint32_t>(text.size()));
  // By the counted-assign rule this is empty when the text starts with NUL.
  const std::string stored(whole.c_str(), whole.GetLength());
  if (SplitAt(whole, separator, left, right)) {
    Require(std::string(left.c_str(), left.GetLength()).find(separator) == std::string::npos,
            "the left part holds no separator");
    // Compared with a prefix of the stored text, so the right part need not reach its end.
    Require(std::string(left.c_str(), left.GetLength()) + separator + std::string(right.c_str(), right.GetLength()) ==
                stored.substr(0, left.GetLength() + 1 + right.GetLength()),
            "the parts and the separator make the text");
  } else {
    // No split is allowed only when the separator is absent or the stored text is empty or starts
    // with NUL.
    Require(stored.find(separator) == std::string::npos || stored.empty() || stored[0] == '\0',
            "a separator in the text is found");
  }

  // Tokenize: non-empty tokens free of the delimiter, holding every other byte.
  vmCTokenList tokens;
  Tokenize(c, separator, tokens);
  std::string tokenBytes, otherBytes;
  for (int i = 0; i < tokens.Count(); ++i) {
    // At answers a C string, and one index past the last must answer nullptr.
    const std::string token = tokens.At(i);
    Require(!token.empty() && token.find(separator) == std::string::npos, "tokens are non-empty runs");
    tokenBytes += token;
  }
  Require(tokens.At(tokens.Count()) == nullptr, "no token past the end");
  for (char ch : plain)
    if (ch != separator) otherBytes += ch;
  // A NUL separator never occurs in plain, so for it the comparison is skipped.
  Require(separator == '\0' || tokenBytes == otherBytes, "the tokens hold every byte but the delimiter");

  // The 32-bit parse is the 64-bit one cut to 32 bits: both wrap the same way.
  Require(ParseDecimal32(c) == static_cast<uint32_t>(ParseDecimal64(c)), "both parsers read the same digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The first byte is the separator and the next chooses the test; the rest of the input goes to
  // that test alone.
  const char separator = in.ConsumeIntegral<char>();
  const bool helpers = in.ConsumeBool();
  if (helpers)
    CheckHelpers(in.ConsumeRemainingBytesAsString(), separator);
  else
    RunStringOperations(in);
  return 0;
}
