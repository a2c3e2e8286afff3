// CXMLParserVelmor: a small, forgiving, non-validating XML reader for machine-written
// files such as the engine update manifest: one root element, attributes in double
// quotes, the five predefined references. It never fails; what it could not read is
// missing from the tree and shows in the document status.
#pragma once
#include <memory>
#include <string>
#include <vector>

// Document status.
constexpr int XML_STATUS_NORMAL = 0;
constexpr int XML_STATUS_MADE_UP = 1;   // the declaration or the root had to be made up
constexpr int XML_STATUS_UNCLOSED = 2;  // a start tag without end was met
constexpr int XML_STATUS_TOO_DEEP = 3;  // elements nested deeper than the reader goes
// Elements below this depth are not read: the reader recurses once per level, and a
// manifest needs four.
constexpr int kMaxXmlDepth = 64;

// A text, CDATA or comment item, or a top-level declaration. Position: how many child
// elements the parent had when the item was met (how many root elements at the top).
struct CXMLItem {
  std::string text;
  int position;
};

// Name and value exactly as written between the delimiters.
struct CXMLAttribute {
  std::string name;
  std::string value;
};

struct CXMLElement {
  CXMLElement* parent = nullptr;
  std::string name;  // escaped (see EscapeXmlName)
  std::vector<std::unique_ptr<CXMLElement>> children;
  std::vector<CXMLAttribute> attributes;
  std::vector<CXMLItem> texts;
  std::vector<CXMLItem> cdata;
  std::vector<CXMLItem> comments;
};

class CXMLParserVelmor {
 public:
  // Replaces the document with the one read from text; always answers 1.
  int Load(const char* text);

  int GetStatus() const { return status_; }
  // The declaration first, then processing instructions and comments outside the root.
  const std::vector<CXMLItem>& GetDeclarations() const { return declarations_; }
  // Null when the text held no element that could be read.
  CXMLElement* GetRoot() const { return root_.get(); }

  // The first child whose decoded name (at most 127 bytes) equals name, letter case
  // ignored; null when there is none.
  static CXMLElement* FindChild(const CXMLElement* element, const char* name);
  // The first attribute whose decoded name (at most 255 bytes) equals name byte for
  // byte. Its decoded value is written to out, cut to outSize - 1 bytes and a NUL, and
  // its length answered; with out null, the length of the stored value. 0 when the
  // attribute is missing.
  static int GetAttribute(const CXMLElement* element, const char* name, char* out, int outSize);

 private:
  int status_ = XML_STATUS_NORMAL;
  std::vector<CXMLItem> declarations_;
  std::unique_ptr<CXMLElement> root_;
};
