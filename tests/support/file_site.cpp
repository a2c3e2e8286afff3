/*
 * Implements an HTTP file server for tests. Put stores files by path, and Answer replies to every
 * request on every connection by reading the path and Range header, logging the range, and
 * building a 404, 302, 416, 206 or 200 reply. CutNext and StallNext arm a per-path fault that
 * truncates the next bodies after a byte count, then closes the connection or stalls. One mutex
 * guards all the maps, because Answer and the test's setters and readers share them.
 */
#include "tests/support/file_site.h"

#include <cstdlib>
#include <random>

namespace {

// The search includes the leading CRLF, so only header lines match and not the request line. The +
// 4 skips the CRLF, the colon and the space. A missing header gives an empty string.
std::string HeaderValue(const std::string& request, const std::string& name) {
  size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return std::string();
  at += name.size() + 4;
  return request.substr(at, request.find("\r\n", at) - at);
}

std::string Head(const char* status, size_t length, const std::string& extra) {
  // The final CRLF ends the header block, so each line in extra must carry its own CRLF.
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(length) + "\r\n" + extra + "\r\n";
}

}  // namespace

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // The same seed always gives the same bytes, taking the low byte of each mt19937 output.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

FileSite::FileSite(uint16_t port) : server_(SOMAXCONN, port) {
  server_.ServeEveryConnection({Peer::Serve([this](const std::string& request) { return Answer(request); })});
}

void FileSite::Put(const std::string& path, SiteFile file) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = std::move(file);
}

void FileSite::CutNext(const std::string& path, size_t after, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A path holds one fault at a time, so a new call replaces any earlier one along with its
  // remaining count.
  faults_[path] = {false, after, times};
}

void FileSite::StallNext(const std::string& path, size_t after, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_[path] = {true, after, times};
}

std::string FileSite::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(server_.Port()) + path;
}

std::vector<std::string> FileSite::Ranges(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = ranges_.find(path);
  return found == ranges_.end() ? std::vector<std::string>() : found->second;
}

size_t FileSite::BodyBytesSent(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = sent_.find(path);
  return found == sent_.end() ? 0 : found->second;
}

std::vector<Peer::Step> FileSite::Answer(const std::string& request) {
  size_t space = request.find(' ');
  // The path is the text between the first two spaces: "GET /f HTTP/1.1" gives "/f".
  std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
  std::string range = HeaderValue(request, "Range");
  std::lock_guard<std::mutex> lock(mutex_);
  // Every request is logged before the lookup, so requests for missing files appear too; an empty
  // entry means no Range header.
  ranges_[path].push_back(range);
  auto found = files_.find(path);
  if (found == files_.end()) return {Peer::Send(Head("404 Not Found", 0, ""))};
  const SiteFile& file = found->second;
  if (!file.redirectTo.empty()) return {Peer::Send(Head("302 Found", 0, "Location: " + file.redirectTo + "\r\n"))};
  std::string extra = file.etag.empty() ? std::string() : "ETag: " + file.etag + "\r\n";
  size_t size = file.content.size();
  std::string head, body;
  // Only a "bytes=" range is honoured; anything else, or ignoreRanges, gets the whole file as 200.
  if (!range.empty() && !file.ignoreRanges && range.compare(0, 6, "bytes=") == 0) {
    size_t first = std::strtoull(range.c_str() + 6, nullptr, 10);
    size_t dash = range.find('-');
    // An open-ended range runs to the last byte: for a 1000-byte file, "bytes=100-" gives 100
    // through 999, a 900-byte body.
    size_t last = dash + 1 < range.size() ? std::strtoull(range.c_str() + dash + 1, nullptr, 10) : size - 1;
    if (first >= size) return {Peer::Send(Head("416 Range Not Satisfiable", 0, "Content-Range: bytes */" + std::to_string(size) + "\r\n" + extra))};
    // A last byte beyond the file is clipped, so "bytes=0-5000" on 1000 bytes returns 1000 bytes.
    last = std::min(last, size - 1);
    body = file.content.substr(first, last - first + 1);
    head = Head("206 Partial Content", body.size(),
                "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                    std::to_string(file.claimedSize ? file.claimedSize : size) +
                    "\r\n" + extra);
  } else {
    body = file.content;
    head = Head("200 OK", size, extra);
  }
  auto fault = faults_.find(path);
  // Faults apply only to bodies longer than one byte, and each use consumes one of the remaining
  // times. The cut is clipped to the body size, and sent_ counts only the bytes actually sent.
  if (body.size() > 1 && fault != faults_.end() && fault->second.times > 0) {
    --fault->second.times;
    size_t cut = std::min(fault->second.after, body.size());
    sent_[path] += cut;
    return {Peer::Send(head + body.substr(0, cut)), fault->second.stall ? Peer::Stall() : Peer::Close()};
  }
  // sent_ accumulates across requests, so BodyBytesSent totals every body byte sent for the path.
  sent_[path] += body.size();
  return {Peer::Send(head + body, file.piece, file.pauseMs)};
}
