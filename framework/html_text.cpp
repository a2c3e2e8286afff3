/*
 * Scans the HTML once, skipping comments and tags and dropping the content of head, style and
 * script blocks until their end tag. Some tags become line ends and runs of white space collapse.
 * Finally each line's leading blanks and the trailing blanks and line ends are trimmed.
 */
#include "framework/html_text.h"

#include <cctype>

namespace {

std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The tag's name, lower-cased, with a leading "/" for an end tag.
std::string TagName(const std::string& tag) {
  size_t end = 0;
  // A '/' counts only as the first character, and the name ends at the first character that is not
  // a letter or digit. So "br/" gives "br" and "P class=x" gives "p".
  while (end < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[end])) || (end == 0 && tag[0] == '/')))
    ++end;
  return Lowered(tag.substr(0, end));
}

bool EndsLine(const std::string& name) {
  return name == "br" || name == "/p" || name == "/h1" || name == "/h2" || name == "/tr" || name == "/div" ||
         name == "/li";
}

void AppendDecoded(std::string& out, const std::string& html, size_t& i) {
  static const struct {
    const char* entity;
    char text;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
  // Only these five entities are decoded. Any other '&', as in &copy;, is copied as it stands, one
  // character at a time.
  for (const auto& e : kEntities) {
    std::string entity = e.entity;
    if (html.compare(i, entity.size(), entity) == 0) {
      out += e.text;
      i += entity.size();
      return;
    }
  }
  out += html[i++];
}

void TrimLineStarts(std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // Only a '\n' starts a line, so the blanks after a CR LF are dropped.
    if (lineStart && (c == ' ' || c == '\t')) continue;
    out += c;
    lineStart = c == '\n';
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  text = out;
}

}  // namespace

std::string HtmlToPlainText(const std::string& html) {
  std::string out;
  std::string skipUntil;  // the end tag of a block whose content is dropped
  size_t i = 0;
  while (i < html.size()) {
    // An unclosed comment drops the rest of the page.
    if (html.compare(i, 4, "<!--") == 0) {
      size_t end = html.find("-->", i + 4);
      i = end == std::string::npos ? html.size() : end + 3;
      continue;
    }
    if (html[i] == '<') {
      size_t end = html.find('>', i);
      // An unclosed '<' ends the text there.
      if (end == std::string::npos) break;
      std::string name = TagName(html.substr(i + 1, end - i - 1));
      i = end + 1;
      // Inside a skipped block only the matching end tag counts; every other tag is dropped.
      if (!skipUntil.empty()) {
        if (name == skipUntil) skipUntil.clear();
        continue;
      }
      if (name == "head" || name == "style" || name == "script") skipUntil = "/" + name;
      if (EndsLine(name)) out += "\r\n";
      // Paragraph and top-level heading ends add a second CR LF, which leaves a blank line.
      if (name == "/p" || name == "/h1") out += "\r\n";
      continue;
    }
    if (!skipUntil.empty()) {
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(html[i]))) {
      // Runs of white space read as one blank, none at a line's start.
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      ++i;
      continue;
    }
    AppendDecoded(out, html, i);
  }
  TrimLineStarts(out);
  return out;
}
