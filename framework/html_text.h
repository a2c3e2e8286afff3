// The readable text of a simple HTML page, for showing it where no browser is: the
// head, style and script blocks and comments are dropped, tags are removed, paragraph
// and line ends become CR LF, and the common entities are decoded. The bytes' encoding
// is kept.
#pragma once
#include <string>

std::string HtmlToPlainText(const std::string& html);
