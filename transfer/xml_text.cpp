/*
 * Escapes element names and decodes stored names and values for the XML reader. EscapeXmlName
 * replaces markup characters by named references but leaves "&#" untouched. DecodeXmlText turns
 * the five named references back and drops numeric ones.
 */
#include "transfer/xml_text.h"

#include <cctype>
#include <cstring>

namespace {

struct NamedReference {
  const char* text;
  char character;
};

// None of these texts is a prefix of another, so at most one of them matches at a given '&'.
constexpr NamedReference kNamedReferences[] = {
    {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'},
};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// For "&#digits" or "&#xhexdigits" at p: the position after the reference and the one
// character that follows its digits; null when p starts no numeric reference.
const char* SkipNumericReference(const char* p) {
  if (p[1] != '#') return nullptr;
  const char* q = p + 2;
  bool (*digit)(char) = IsDigit;
  // An 'x' counts as hex only when a hex digit follows it. "&#xg" fails the decimal test on the
  // 'x', so its '&' is kept as text.
  if ((*q == 'x' || *q == 'X') && IsHexDigit(q[1])) {
    digit = IsHexDigit;
    ++q;
  }
  if (!digit(*q)) return nullptr;
  while (digit(*q)) ++q;
  // At the end of the text there is no character after the digits to drop.
  return *q ? q + 1 : q;
}

}  // namespace

std::string EscapeXmlName(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // A '&' followed by '#' is kept as it is, so the decoder later drops that numeric reference.
    const bool numericFollows = i + 1 < raw.size() && raw[i + 1] == '#';
    if (c == '&' && !numericFollows)
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else if (c == '\'')
      out += "&apos;";
    else
      out += c;
  }
  return out;
}

size_t DecodeXmlText(const char* text, char* out, size_t outSize) {
  if (!out || outSize == 0) return 0;
  size_t n = 0;
  const char* p = text ? text : "";
  // One byte is always kept for the NUL. With outSize 4, "abcdef" becomes "abc" and 3 is answered.
  while (*p && n + 1 < outSize) {
    if (*p != '&') {
      out[n++] = *p++;
      continue;
    }
    if (const char* after = SkipNumericReference(p)) {
      p = after;
      continue;
    }
    const NamedReference* named = nullptr;
    for (const NamedReference& r : kNamedReferences)
      if (std::strncmp(p, r.text, std::strlen(r.text)) == 0) named = &r;
    out[n++] = named ? named->character : '&';
    p += named ? std::strlen(named->text) : 1;
  }
  out[n] = '\0';
  return n;
}
