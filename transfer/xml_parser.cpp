#include "transfer/xml_parser.h"

#include <cstring>

#include "transfer/ascii_case.h"
#include "transfer/xml_text.h"

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";
const char kByteOrderMark[] = "\xEF\xBB\xBF";
// Decoded names are compared over at most this many bytes (buffer sizes less the NUL).
constexpr size_t kElementNameMax = 127;
constexpr size_t kAttributeNameMax = 255;

const char* Find(const char* p, const char* end, const char* what) {
  const size_t n = std::strlen(what);
  for (; p && p + n <= end; ++p)
    if (std::memcmp(p, what, n) == 0) return p;
  return nullptr;
}

const char* Find(const char* p, const char* end, char c) {
  return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

bool StartsWith(const char* p, const char* end, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// The '>' that ends the tag at lt; a '>' between double quotes belongs to a value.
const char* FindTagEnd(const char* lt, const char* end) {
  bool quoted = false;
  for (const char* p = lt + 1; p < end; ++p) {
    if (*p == '"') quoted = !quoted;
    if (*p == '>' && !quoted) return p;
  }
  return nullptr;
}

enum class TagKind { kCData, kMarkup, kEnd, kStart, kEmpty };

struct Tag {
  TagKind kind;
  const char* close;  // the '>' of the tag, or the "]]>" of a CDATA section
  const char* next;   // the first character after the tag
};

// Classifies the tag at lt; false when it does not end before end.
bool ScanTag(const char* lt, const char* end, Tag* tag) {
  if (StartsWith(lt, end, "<![CDATA[")) {
    tag->kind = TagKind::kCData;
    tag->close = Find(lt + 9, end, "]]>");
    tag->next = tag->close ? tag->close + 3 : nullptr;
    return tag->close != nullptr;
  }
  // A '>' inside a comment ends it early: comments are not searched for "-->".
  if (StartsWith(lt, end, "<!--") || StartsWith(lt, end, "<?")) {
    tag->kind = TagKind::kMarkup;
    tag->close = Find(lt, end, '>');
  } else {
    tag->close = FindTagEnd(lt, end);
    if (lt[1] == '/')
      tag->kind = TagKind::kEnd;
    else
      tag->kind = tag->close && tag->close[-1] == '/' ? TagKind::kEmpty : TagKind::kStart;
  }
  tag->next = tag->close ? tag->close + 1 : nullptr;
  return tag->close != nullptr;
}

// The end tag that closes the element whose content starts at p; null without one.
// End-tag names are not compared: the tags are only counted.
const char* FindClosingTag(const char* p, const char* end) {
  int depth = 0;
  Tag tag;
  while ((p = Find(p, end, '<')) && ScanTag(p, end, &tag)) {
    if (tag.kind == TagKind::kEnd && depth-- == 0) return p;
    if (tag.kind == TagKind::kStart) ++depth;
    p = tag.next;
  }
  return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const char* begin, const char* end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  return std::string(begin, end);
}

bool EndsName(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '"' || c == '/' || c == '>'; }

// Attributes of the start tag between p and its '>' at close: spaces and tabs are
// skipped, the name runs to '=' untrimmed, the value sits between double quotes.
void ReadAttributes(const char* p, const char* close, CXMLElement& element) {
  for (;;) {
    while (p < close && (*p == ' ' || *p == '\t')) ++p;
    if (p >= close || *p == '/' || *p == '>') return;
    const char* equals = Find(p, close, '=');
    if (!equals) return;
    const char* value = equals + 1;
    if (value < close && *value == '"') ++value;
    const char* quote = Find(value, close, '"');
    element.attributes.push_back({std::string(p, equals), std::string(value, quote ? quote : close)});
    if (!quote) return;
    p = quote + 1;
  }
}

std::unique_ptr<CXMLElement> MakeElement(const char* lt, const char* close) {
  auto element = std::make_unique<CXMLElement>();
  std::string name;
  const char* p = lt;
  for (; p < close && !EndsName(*p); ++p)
    if (*p != '<') name += *p;
  element->name = EscapeXmlName(name);
  ReadAttributes(p, close, *element);
  return element;
}

std::string Decoded(const std::string& stored, size_t maxLength) {
  std::string out(maxLength + 1, '\0');
  out.resize(DecodeXmlText(stored.c_str(), &out[0], out.size()));
  return out;
}

// Reads element content into the tree; one per Load.
class ContentReader {
 public:
  ContentReader(int* status, std::vector<CXMLItem>* declarations) : status_(status), declarations_(declarations) {}

  // Reads [p, end) as the content of parent, or of the document when parent is null;
  // answers the first element met at the top level.
  std::unique_ptr<CXMLElement> Read(const char* p, const char* end, CXMLElement* parent, int depth = 0) {
    std::unique_ptr<CXMLElement> first;
    while (p < end) {
      const char* lt = Find(p, end, '<');
      AddText(parent, p, lt ? lt : end);
      Tag tag;
      if (!lt || !ScanTag(lt, end, &tag)) {
        if (lt && tag.kind == TagKind::kStart) *status_ = XML_STATUS_UNCLOSED;
        break;
      }
      p = tag.next;
      if (tag.kind == TagKind::kCData) {
        if (parent) parent->cdata.push_back({std::string(lt + 9, tag.close), Position(parent, first)});
      } else if (tag.kind == TagKind::kMarkup) {
        AddMarkup(parent, first, lt, tag.close);
      } else if (depth >= kMaxXmlDepth && tag.kind != TagKind::kEnd) {
        // No element below the bound is read, an empty one no more than one with content.
        *status_ = XML_STATUS_TOO_DEEP;
        break;
      } else if (tag.kind == TagKind::kEmpty) {
        Attach(parent, first, MakeElement(lt, tag.close));
      } else if (tag.kind == TagKind::kStart) {
        const char* endTag = FindClosingTag(tag.next, end);
        if (!endTag) {
          *status_ = XML_STATUS_UNCLOSED;
          break;
        }
        std::unique_ptr<CXMLElement> element = MakeElement(lt, tag.close);
        Read(tag.next, endTag, element.get(), depth + 1);
        Attach(parent, first, std::move(element));
        p = endTag;
      }
    }
    return first;
  }

 private:
  static int Position(const CXMLElement* parent, const std::unique_ptr<CXMLElement>& first) {
    return parent ? static_cast<int>(parent->children.size()) : (first ? 1 : 0);
  }

  // Text outside the root is dropped.
  static void AddText(CXMLElement* parent, const char* begin, const char* end) {
    if (!parent) return;
    std::string text = Trimmed(begin, end);
    if (!text.empty()) parent->texts.push_back({std::move(text), Position(parent, nullptr)});
  }

  // A comment or processing instruction: inside an element its text without "<!--" and
  // "-->", outside the root the whole tag into the declaration list.
  void AddMarkup(CXMLElement* parent, const std::unique_ptr<CXMLElement>& first, const char* lt, const char* close) {
    if (!parent) {
      declarations_->push_back({std::string(lt, close + 1), Position(parent, first)});
      return;
    }
    const char* begin = lt + 4;
    const char* end = close - 2;
    parent->comments.push_back({begin < end ? std::string(begin, end) : std::string(), Position(parent, first)});
  }

  // Inside an element every element becomes a child in order; at the top level only the
  // first element is kept, as the root.
  static void Attach(CXMLElement* parent, std::unique_ptr<CXMLElement>& first, std::unique_ptr<CXMLElement> element) {
    if (parent) {
      element->parent = parent;
      parent->children.push_back(std::move(element));
    } else if (!first) {
      first = std::move(element);
    }
  }

  int* status_;
  std::vector<CXMLItem>* declarations_;
};

std::unique_ptr<CXMLElement> MadeUpRoot() {
  auto root = std::make_unique<CXMLElement>();
  root->name = "root";
  return root;
}

}  // namespace

int CXMLParserVelmor::Load(const char* text) {
  status_ = XML_STATUS_NORMAL;
  declarations_.clear();
  root_.reset();
  if (!text || !*text) {
    status_ = XML_STATUS_MADE_UP;
    declarations_.push_back({kDeclaration, 0});
    root_ = MadeUpRoot();
    return 1;
  }
  const char* end = text + std::strlen(text);
  const char* p = text;
  if (const char* declarationEnd = Find(text, end, "?>")) {
    p = declarationEnd + 2;
    declarations_.push_back({std::string(text, p), 0});
  } else {
    status_ = XML_STATUS_MADE_UP;
    declarations_.push_back({std::string(kByteOrderMark) + kDeclaration, 0});
  }
  const char* lt = Find(p, end, '<');
  if (!lt) {
    status_ = XML_STATUS_MADE_UP;
    root_ = MadeUpRoot();
    return 1;
  }
  root_ = ContentReader(&status_, &declarations_).Read(lt, end, nullptr);
  return 1;
}

CXMLElement* CXMLParserVelmor::FindChild(const CXMLElement* element, const char* name) {
  if (!element || !name) return nullptr;
  const std::string wanted = LowerAscii(std::string(name).substr(0, kElementNameMax));
  for (const auto& child : element->children)
    if (LowerAscii(Decoded(child->name, kElementNameMax)) == wanted) return child.get();
  return nullptr;
}

int CXMLParserVelmor::GetAttribute(const CXMLElement* element, const char* name, char* out, int outSize) {
  if (!element || !name) return 0;
  for (const CXMLAttribute& attribute : element->attributes) {
    if (Decoded(attribute.name, kAttributeNameMax) != name) continue;
    if (!out) return static_cast<int>(attribute.value.size());
    return outSize > 0 ? static_cast<int>(DecodeXmlText(attribute.value.c_str(), out, static_cast<size_t>(outSize)))
                       : 0;
  }
  return 0;
}
