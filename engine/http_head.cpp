/*
 * Builds the GET text the engine sends and reads a response head into HttpHead: the status from
 * the status line, then the headers it uses, matched case-insensitively. The defaults are reset
 * first, so a header that is absent keeps its default. ResolveLocation turns a redirect target
 * into an absolute http URL.
 */
#include "engine/http_head.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t\r");
  // Leading spaces and tabs are trimmed; at the end, a stray CR is trimmed as well.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool NameIs(const std::string& line, size_t colon, const char* name) {
  // The name must have exactly the colon's length, so a longer header such as "Content-Length-X"
  // does not match.
  return colon == std::strlen(name) && strncasecmp(line.c_str(), name, colon) == 0;
}

int64_t ParseLength(const std::string& value) {
  // Only digits, at most 18 of them, so strtoll cannot overflow; "", "+5" or " 5" give -1, which
  // makes ParseHttpHead fail.
  if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtoll(value.c_str(), nullptr, 10);
}

std::string HostHeader(const nwParsedUrl& url) {
  // Port 80 is left out of the Host value.
  return url.port == 80 ? url.host : url.host + ":" + std::to_string(url.port);
}

}  // namespace

bool ParseHttpHead(const std::string& text, HttpHead* out) {
  *out = HttpHead();
  size_t lineEnd = text.find("\r\n");
  std::string statusLine = text.substr(0, lineEnd);
  if (statusLine.compare(0, 5, "HTTP/") != 0 || statusLine.size() < 12) return false;
  // The code sits at offset 9: "HTTP/1.1 206 Partial Content" gives 206; the length of at least 12
  // leaves room for three digits.
  out->status = std::atoi(statusLine.c_str() + 9);
  if (out->status < 100 || out->status > 999) return false;
  // HTTP/1.1 starts out kept alive and any other version closed; a Connection header can change
  // this either way, and the last one wins.
  out->keepAlive = statusLine.compare(0, 8, "HTTP/1.1") == 0;
  while (lineEnd != std::string::npos && lineEnd + 2 < text.size()) {
    size_t start = lineEnd + 2;
    lineEnd = text.find("\r\n", start);
    std::string line = text.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    size_t colon = line.find(':');
    // Lines without a colon are skipped rather than refused.
    if (colon == std::string::npos) continue;
    std::string value = Trimmed(line.substr(colon + 1));
    if (NameIs(line, colon, "Content-Length")) {
      out->contentLength = ParseLength(value);
      if (out->contentLength < 0) return false;
    } else if (NameIs(line, colon, "Content-Range")) {
      out->range = ParseContentRange(value.c_str());
    } else if (NameIs(line, colon, "Location")) {
      out->location = value;
    } else if (NameIs(line, colon, "ETag")) {
      out->etag = value;
    } else if (NameIs(line, colon, "Last-Modified")) {
      out->lastModified = value;
    } else if (NameIs(line, colon, "Connection")) {
      if (strcasecmp(value.c_str(), "close") == 0) out->keepAlive = false;
      if (strcasecmp(value.c_str(), "keep-alive") == 0) out->keepAlive = true;
    } else if (NameIs(line, colon, "Transfer-Encoding")) {
      // Any encoding other than identity counts as chunked, which the connection refuses.
      out->chunked = strcasecmp(value.c_str(), "identity") != 0;
    }
  }
  return true;
}

std::string BuildHttpGet(const nwParsedUrl& url, int64_t first, int64_t last) {
  std::string request = "GET " + (url.path.empty() ? std::string("/") : url.path) + " HTTP/1.1\r\n";
  request += "Host: " + HostHeader(url) + "\r\n";
  request += "User-Agent: QZTDownloadV32\r\nAccept: */*\r\n";
  if (first >= 0)
    request += "Range: bytes=" + std::to_string(first) + "-" + (last >= 0 ? std::to_string(last) : std::string()) + "\r\n";
  request += "Connection: keep-alive\r\n\r\n";
  return request;
}

std::string ResolveLocation(const std::string& from, const std::string& location) {
  if (strncasecmp(location.c_str(), "http://", 7) == 0 || strncasecmp(location.c_str(), "https://", 8) == 0)
    return location;
  nwParsedUrl base;
  // Only absolute http(s) targets and ones starting with "/" resolve; a relative "next/file" or an
  // unparsable base gives an empty string. The resolved URL always uses http, with the base's host
  // and any non-80 port.
  if (location.empty() || location[0] != '/' || !nwParseHttpUrl(from.c_str(), &base)) return std::string();
  return "http://" + HostHeader(base) + location;
}
