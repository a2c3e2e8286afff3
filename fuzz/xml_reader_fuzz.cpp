// The XML reader over any text, as the update server could send it: the tree it builds
// must be consistent, bounded in depth, and every query on it must stay in bounds.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "transfer/xml_parser.h"
#include "transfer/xml_text.h"

namespace {

// The names the manifest reader asks for, beside whatever the input holds.
const char* const kManifestNames[] = {"file", "all", "QZTDownloadV32.exe", "ver", "url", "hash"};

void CheckAttributeQueries(const CXMLElement* element) {
  for (const CXMLAttribute& attribute : element->attributes) {
    char name[256];  // names are compared as decoded to 255 bytes
    DecodeXmlText(attribute.name.c_str(), name, sizeof name);
    const int stored = CXMLParserVelmor::GetAttribute(element, name, nullptr, 0);
    Require(stored >= 0, "a stored length is never negative");
    for (int size : {1, 2, 7, 256}) {
      std::vector<char> out(static_cast<size_t>(size) + 8, '\x55');
      const int n = CXMLParserVelmor::GetAttribute(element, name, out.data(), size);
      Require(n >= 0 && n < size, "a value fits its buffer with its NUL");
      Require(out[static_cast<size_t>(n)] == '\0', "a value ends in a NUL");
      Require(out[static_cast<size_t>(size)] == '\x55', "nothing is written past the buffer");
    }
  }
  for (const char* wanted : kManifestNames) {
    char value[64];
    CXMLParserVelmor::GetAttribute(element, wanted, value, sizeof value);
    CXMLParserVelmor::FindChild(element, wanted);
  }
}

void CheckElement(const CXMLElement* element, const CXMLElement* parent, int depth) {
  Require(depth <= kMaxXmlDepth, "no element is read below the depth bound");
  Require(element->parent == parent, "every element knows its parent");
  CheckAttributeQueries(element);
  for (const auto& child : element->children) {
    char name[128];  // names are compared as decoded to 127 bytes
    DecodeXmlText(child->name.c_str(), name, sizeof name);
    Require(CXMLParserVelmor::FindChild(element, name) != nullptr, "a child is found by its own name");
    CheckElement(child.get(), element, depth + 1);
  }
  for (const auto* items : {&element->texts, &element->cdata, &element->comments})
    for (const CXMLItem& item : *items)
      Require(item.position >= 0 && item.position <= static_cast<int>(element->children.size()),
              "an item's position counts children met before it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = TextOf(data, size);  // an embedded NUL ends the document
  CXMLParserVelmor xml;
  Require(xml.Load(text.c_str()) == 1, "Load always answers 1");
  const int status = xml.GetStatus();
  Require(status >= XML_STATUS_NORMAL && status <= XML_STATUS_TOO_DEEP, "the status is one of the four");
  if (const CXMLElement* root = xml.GetRoot()) CheckElement(root, nullptr, 1);

  // The reference decoder and the name escaper on the raw text.
  std::vector<char> decoded(text.size() + 1);
  const size_t n = DecodeXmlText(text.c_str(), decoded.data(), decoded.size());
  Require(n <= std::strlen(text.c_str()) && decoded[n] == '\0', "decoding never lengthens a text");
  char small[3];
  Require(DecodeXmlText(text.c_str(), small, sizeof small) <= 2, "decoding stops at the buffer's end");
  const std::string escaped = EscapeXmlName(text);
  Require(escaped.find('<') == std::string::npos && escaped.find('"') == std::string::npos,
          "an escaped name holds no markup character");
  return 0;
}
