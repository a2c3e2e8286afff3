/*
 * Tests CXMLParserVelmor. Load builds a tree of CXMLElement, where each element has a name,
 * attributes, owned children with parent links, and text, comment and CDATA items. Each item
 * records its position as the number of child elements before it. The tests check the declaration
 * list and the status: made-up, unclosed and too deep. Nesting is found by counting tags rather
 * than matching names, and depth is limited to kMaxXmlDepth. FindChild ignores letter case, while
 * GetAttribute matches exact case and decodes references on query. Names are stored escaped, and
 * long names and values are cut to fixed buffers. The static queries accept a null element.
 */
#include <gtest/gtest.h>

#include <string>

#include "transfer/xml_parser.h"

namespace {

// GetAttribute returns how many bytes it wrote, so the string is cut to that count; the default
// 256-byte buffer holds any value used here.
std::string Attribute(const CXMLElement* element, const char* name, int size = 256) {
  std::string out(static_cast<size_t>(size), '\0');
  const int n = CXMLParserVelmor::GetAttribute(element, name, &out[0], size);
  return out.substr(0, static_cast<size_t>(n));
}

TEST(XmlParser, ChildrenAttributesAndTextItems) {
  CXMLParserVelmor xml;
  EXPECT_EQ(1, xml.Load("<?xml version=\"1.0\"?>\n<r>\n  <a x=\"1\"/>\n  <b>t</b>\n</r>\n"));
  EXPECT_EQ(XML_STATUS_NORMAL, xml.GetStatus());
  ASSERT_EQ(1u, xml.GetDeclarations().size());
  EXPECT_EQ("<?xml version=\"1.0\"?>", xml.GetDeclarations()[0].text);
  const CXMLElement* r = xml.GetRoot();
  ASSERT_NE(nullptr, r);
  EXPECT_EQ("r", r->name);
  ASSERT_EQ(2u, r->children.size());
  EXPECT_EQ("a", r->children[0]->name);
  EXPECT_EQ("b", r->children[1]->name);
  EXPECT_EQ(r, r->children[1]->parent);
  const CXMLElement* b = r->children[1].get();
  ASSERT_EQ(1u, b->texts.size());
  EXPECT_EQ("t", b->texts[0].text);
  // Position 0 means no child element comes before the text.
  EXPECT_EQ(0, b->texts[0].position);
  EXPECT_TRUE(r->texts.empty());
  const CXMLElement* a = r->children[0].get();
  EXPECT_EQ("1", Attribute(a, "x"));
  // With a null buffer and size 0, GetAttribute only reports the length.
  EXPECT_EQ(1, CXMLParserVelmor::GetAttribute(a, "x", nullptr, 0));
}

TEST(XmlParser, ItemsKeepTheirPositionAmongChildren) {
  CXMLParserVelmor xml;
  // "first" has no child before it (0); the comment, the CDATA and "second" follow <a> (1);
  // "third" follows <b> (2). Comments and CDATA never count as children.
  xml.Load("<?xml?><r>first<a/><!-- note --><![CDATA[<raw> & ]]>second<b></b>third</r>");
  const CXMLElement* r = xml.GetRoot();
  ASSERT_NE(nullptr, r);
  ASSERT_EQ(3u, r->texts.size());
  EXPECT_EQ("first", r->texts[0].text);
  EXPECT_EQ(0, r->texts[0].position);
  EXPECT_EQ("second", r->texts[1].text);
  EXPECT_EQ(1, r->texts[1].position);
  EXPECT_EQ("third", r->texts[2].text);
  EXPECT_EQ(2, r->texts[2].position);
  ASSERT_EQ(1u, r->comments.size());
  EXPECT_EQ(" note ", r->comments[0].text);
  EXPECT_EQ(1, r->comments[0].position);
  ASSERT_EQ(1u, r->cdata.size());
  // CDATA content is kept raw, with "<" and "&" untouched.
  EXPECT_EQ("<raw> & ", r->cdata[0].text);
  EXPECT_EQ(1, r->cdata[0].position);
}

TEST(XmlParser, MadeUpDeclarationAndRoot) {
  CXMLParserVelmor xml;
  // Without a declaration, the status is XML_STATUS_MADE_UP and a standard declaration is
  // supplied, but the root is still read.
  xml.Load("<r><a/></r>");
  EXPECT_EQ(XML_STATUS_MADE_UP, xml.GetStatus());
  EXPECT_EQ("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>",
            xml.GetDeclarations()[0].text);
  ASSERT_NE(nullptr, xml.GetRoot());
  EXPECT_EQ(1u, xml.GetRoot()->children.size());

  // When no element is found, a root named "root" is made.
  xml.Load("<?xml?> no element here");
  EXPECT_EQ(XML_STATUS_MADE_UP, xml.GetStatus());
  ASSERT_NE(nullptr, xml.GetRoot());
  EXPECT_EQ("root", xml.GetRoot()->name);

  // An empty string and a null pointer are handled alike.
  for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
    xml.Load(empty);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>", xml.GetDeclarations()[0].text);
    ASSERT_NE(nullptr, xml.GetRoot());
    EXPECT_EQ("root", xml.GetRoot()->name);
    EXPECT_TRUE(xml.GetRoot()->children.empty());
  }
}

TEST(XmlParser, StartTagWithoutEnd) {
  CXMLParserVelmor xml;
  // "</r>" closes only <a>, so the root stays open: the status is UNCLOSED and no root is kept.
  xml.Load("<?xml?><r><a></r>");
  EXPECT_EQ(XML_STATUS_UNCLOSED, xml.GetStatus());
  EXPECT_EQ(nullptr, xml.GetRoot());

  // End tags are counted, not matched by name: one more of any name closes the root.
  xml.Load("<?xml?><r><x/><a><b></r>");
  EXPECT_EQ(XML_STATUS_UNCLOSED, xml.GetStatus());
  // <x/> closes itself; the three end tags close b, a and r, so r keeps its two children x and a.
  xml.Load("<?xml?><r><x/><a><b></r></r></r>");
  EXPECT_EQ(XML_STATUS_NORMAL, xml.GetStatus());
  ASSERT_NE(nullptr, xml.GetRoot());
  EXPECT_EQ(2u, xml.GetRoot()->children.size());

  // The input ends inside a start tag.
  xml.Load("<?xml?><r><a x=\"1\"");
  EXPECT_EQ(XML_STATUS_UNCLOSED, xml.GetStatus());
}

// e.g. Nested(2) gives "<?xml?><a><a></a></a>".
std::string Nested(int levels) {
  std::string text = "<?xml?>";
  for (int i = 0; i < levels; ++i) text += "<a>";
  for (int i = 0; i < levels; ++i) text += "</a>";
  return text;
}

int LevelsOf(const CXMLElement* e) {
  int levels = 0;
  // Follows first children down from the root, counting the root as level 1.
  for (; e; e = e->children.empty() ? nullptr : e->children[0].get()) ++levels;
  return levels;
}

TEST(XmlParser, NestingIsReadToABoundedDepth) {
  CXMLParserVelmor xml;
  xml.Load(Nested(kMaxXmlDepth).c_str());
  EXPECT_EQ(XML_STATUS_NORMAL, xml.GetStatus());
  EXPECT_EQ(kMaxXmlDepth, LevelsOf(xml.GetRoot()));

  // Twenty thousand levels would overflow the stack of a reader recursing per level.
  for (int levels : {kMaxXmlDepth + 1, 20000}) {
    // Each deeper element is dropped, but the tree down to the limit is kept.
    xml.Load(Nested(levels).c_str());
    EXPECT_EQ(XML_STATUS_TOO_DEEP, xml.GetStatus()) << levels;
    EXPECT_EQ(kMaxXmlDepth, LevelsOf(xml.GetRoot())) << levels;
  }

  // An empty element one level too deep is not read either.
  std::string emptyBelow = Nested(kMaxXmlDepth);
  // find returns the first "</a>", which closes the innermost <a>, so the empty element lands at
  // depth kMaxXmlDepth + 1.
  emptyBelow.insert(emptyBelow.find("</a>"), "<a x=\"1\"/>");
  xml.Load(emptyBelow.c_str());
  EXPECT_EQ(XML_STATUS_TOO_DEEP, xml.GetStatus());
  EXPECT_EQ(kMaxXmlDepth, LevelsOf(xml.GetRoot()));
}

TEST(XmlParser, NestingIsFoundByCountingTagsNotByNames) {
  CXMLParserVelmor xml;
  // <a/> closes itself, and the quoted ">" does not end the tag of <c>. "</a>" closes the outer a,
  // "</x>" closes d whatever its name, and "</r>" closes r, so r holds a and d.
  xml.Load("<?xml?><r><a><a/><b>1</b><c x=\"a>b\"></c></a><d></x></r>");
  const CXMLElement* r = xml.GetRoot();
  ASSERT_NE(nullptr, r);
  ASSERT_EQ(2u, r->children.size());
  const CXMLElement* a = r->children[0].get();
  ASSERT_EQ(3u, a->children.size());
  EXPECT_EQ("a>b", Attribute(a->children[2].get(), "x"));
  EXPECT_EQ("d", r->children[1]->name);
}

TEST(XmlParser, OnlyTheFirstTopLevelElementIsTheRoot) {
  CXMLParserVelmor xml;
  // The comment before the root is kept among the declarations at position 0, and <second/> after
  // the root is not kept as the root.
  xml.Load("<?xml?><!-- top --><first><a/></first><second/>");
  ASSERT_NE(nullptr, xml.GetRoot());
  EXPECT_EQ("first", xml.GetRoot()->name);
  ASSERT_EQ(2u, xml.GetDeclarations().size());
  EXPECT_EQ("<!-- top -->", xml.GetDeclarations()[1].text);
  EXPECT_EQ(0, xml.GetDeclarations()[1].position);
}

TEST(XmlParser, FindChildIgnoresLetterCaseGetAttributeDoesNot) {
  CXMLParserVelmor xml;
  // FindChild compares whole names ignoring case, so "fil" matches no prefix.
  xml.Load("<?xml?><r><file url=\"u\"/><QZTDownloadV32.exe ver=\"3.2.1\"/></r>");
  const CXMLElement* r = xml.GetRoot();
  const CXMLElement* file = CXMLParserVelmor::FindChild(r, "FILE");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ("file", file->name);
  EXPECT_NE(nullptr, CXMLParserVelmor::FindChild(r, "qztdownloadv32.EXE"));
  EXPECT_EQ(nullptr, CXMLParserVelmor::FindChild(r, "fil"));
  // Attribute names are matched with exact case, so "URL" finds nothing and reports 0.
  EXPECT_EQ(0, CXMLParserVelmor::GetAttribute(file, "URL", nullptr, 0));
  EXPECT_EQ("", Attribute(file, "URL"));
  EXPECT_EQ("u", Attribute(file, "url"));
  EXPECT_EQ(nullptr, CXMLParserVelmor::FindChild(nullptr, "file"));
  EXPECT_EQ(0, CXMLParserVelmor::GetAttribute(nullptr, "url", nullptr, 0));
}

TEST(XmlParser, ValuesAreDecodedOnQuery) {
  CXMLParserVelmor xml;
  // "&amp;" decodes to "&", a bare "&" stays as it is, and the numeric reference "&#65;" is
  // dropped, leaving "z".
  xml.Load("<?xml?><r><a url=\"http://h/f.7z?a=1&amp;b=2\" odd=\"x & y\" num=\"&#65;z\"/></r>");
  const CXMLElement* a = xml.GetRoot()->children[0].get();
  EXPECT_EQ("http://h/f.7z?a=1&b=2", Attribute(a, "url"));
  // With no buffer, the count is taken on the stored text: 25 bytes with "&amp;", four more than
  // the 21 decoded bytes.
  EXPECT_EQ(25, CXMLParserVelmor::GetAttribute(a, "url", nullptr, 0));
  EXPECT_EQ("x & y", Attribute(a, "odd"));
  EXPECT_EQ("z", Attribute(a, "num"));
}

TEST(XmlParser, StoredNamesAreEscapedAndDecodedForComparison) {
  CXMLParserVelmor xml;
  // The apostrophe and the "&" in these names are stored escaped, and FindChild decodes the names
  // before comparing them without case.
  xml.Load("<?xml?><r><it's/><a&b/></r>");
  const CXMLElement* r = xml.GetRoot();
  ASSERT_EQ(2u, r->children.size());
  EXPECT_EQ("it&apos;s", r->children[0]->name);
  EXPECT_EQ("a&amp;b", r->children[1]->name);
  EXPECT_EQ(r->children[0].get(), CXMLParserVelmor::FindChild(r, "IT'S"));
  EXPECT_EQ(r->children[1].get(), CXMLParserVelmor::FindChild(r, "a&b"));
}

TEST(XmlParser, LineBreakAfterANameBelongsToIt) {
  CXMLParserVelmor xml;
  // The line break becomes part of the name, so neither "file" nor "all" matches.
  xml.Load("<?xml?><r><file\n/><all\n url=\"u\"/></r>");
  const CXMLElement* r = xml.GetRoot();
  ASSERT_EQ(2u, r->children.size());
  EXPECT_EQ("file\n", r->children[0]->name);
  EXPECT_EQ(nullptr, CXMLParserVelmor::FindChild(r, "file"));
  EXPECT_EQ(nullptr, CXMLParserVelmor::FindChild(r, "all"));
}

TEST(XmlParser, AttributesAreTakenAsWritten) {
  CXMLParserVelmor xml;
  // A double space and a tab both separate attributes.
  xml.Load("<?xml?><r><a  x=\"1\"\ty=\"\" z = \"3\"/></r>");
  const CXMLElement* a = xml.GetRoot()->children[0].get();
  ASSERT_EQ(3u, a->attributes.size());
  EXPECT_EQ("x", a->attributes[0].name);
  EXPECT_EQ("y", a->attributes[1].name);
  EXPECT_EQ("", a->attributes[1].value);
  // The name runs to the '=' untrimmed; without a quote after the '=' the value runs
  // to the next quote.
  EXPECT_EQ("z ", a->attributes[2].name);
  EXPECT_EQ(" ", a->attributes[2].value);
}

TEST(XmlParser, LongNamesAndValuesAreCutToTheBuffers) {
  const std::string longValue(400, 'v');
  const std::string longName(300, 'n');
  // An element with a 300-byte name, a 400-byte url value, and an attribute whose name is the same
  // 300 bytes.
  const std::string text = "<?xml?><r><" + longName + " url=\"" + longValue + "\" " + longName + "=\"x\"/></r>";
  CXMLParserVelmor xml;
  xml.Load(text.c_str());
  const CXMLElement* r = xml.GetRoot();
  ASSERT_EQ(1u, r->children.size());
  // Element names compare over 127 bytes, attribute names over 255.
  const CXMLElement* e = CXMLParserVelmor::FindChild(r, longName.c_str());
  ASSERT_NE(nullptr, e);
  // The full 300-byte name and its 127-byte prefix find the same element.
  EXPECT_EQ(e, CXMLParserVelmor::FindChild(r, longName.substr(0, 127).c_str()));
  EXPECT_EQ("x", Attribute(e, longName.substr(0, 255).c_str()));
  // The stored attribute name holds only 255 bytes, so the full 300-byte query no longer matches
  // it.
  EXPECT_EQ("", Attribute(e, longName.c_str()));

  // 128 'G's followed by "guard" show any write past the 128 bytes given.
  std::string buffer(128, 'G');
  buffer += "guard";
  // 127 bytes are written, then a terminator at index 127, and "guard" is left untouched.
  EXPECT_EQ(127, CXMLParserVelmor::GetAttribute(e, "url", &buffer[0], 128));
  EXPECT_EQ(std::string(127, 'v'), buffer.substr(0, 127));
  EXPECT_EQ('\0', buffer[127]);
  EXPECT_EQ("guard", buffer.substr(128));
  // With no buffer, the full 400-byte length is reported.
  EXPECT_EQ(400, CXMLParserVelmor::GetAttribute(e, "url", nullptr, 0));
}

TEST(XmlParser, LoadReplacesTheDocument) {
  CXMLParserVelmor xml;
  xml.Load("<r><a/></r>");
  // The second Load discards the first document, including its made-up declaration and status.
  xml.Load("<?xml?><s/>");
  EXPECT_EQ(XML_STATUS_NORMAL, xml.GetStatus());
  EXPECT_EQ("s", xml.GetRoot()->name);
  EXPECT_EQ(1u, xml.GetDeclarations().size());
}

}  // namespace
