/*
 * Encodes a journal as lines of text: the magic line, size, etag, modified, one range line per
 * done range, then end. Decoding is strict, so any missing, extra or out-of-order line refuses the
 * whole journal.
 */
#include "engine/resume_journal.h"

#include <cstdlib>
#include <sstream>

namespace {

constexpr char kMagic[] = "QZTJ 1";

// Digits only, so signs and blanks are refused, and at most 19 of them.
bool ParseInt(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

// A validator must not be able to break the line format.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text)
    if (c != '\r' && c != '\n') line += c;
  return line;
}

}  // namespace

std::string EncodeJournal(const ResumeJournal& journal) {
  std::ostringstream out;
  out << kMagic << "\n"
      << "size " << journal.size << "\n"
      << "etag " << OneLine(journal.etag) << "\n"
      << "modified " << OneLine(journal.lastModified) << "\n";
  for (const ByteRange& r : journal.done.Ranges()) out << "range " << r.start << " " << r.end << "\n";
  out << "end\n";
  return out.str();
}

bool DecodeJournal(const std::string& text, ResumeJournal* out) {
  std::istringstream in(text);
  std::string line;
  ResumeJournal journal;
  if (!std::getline(in, line) || line != kMagic) return false;
  // compare answers non-zero on a mismatch, so each prefix test that is true means failure.
  if (!std::getline(in, line) || line.compare(0, 5, "size ") || !ParseInt(line.substr(5), &journal.size)) return false;
  if (!std::getline(in, line) || line.compare(0, 5, "etag ")) return false;
  journal.etag = line.substr(5);
  if (!std::getline(in, line) || line.compare(0, 9, "modified ")) return false;
  journal.lastModified = line.substr(9);
  int64_t previousEnd = 0;
  while (std::getline(in, line)) {
    if (line == "end") {
      *out = journal;
      // Any line after the end line refuses the journal.
      return !std::getline(in, line);
    }
    // Finds the space after the start number. In "range 0 4096" it is at 7, which gives start 0
    // and end 4096.
    size_t space = line.find(' ', 6);
    int64_t start = 0, end = 0;
    if (line.compare(0, 6, "range ") || space == std::string::npos || !ParseInt(line.substr(6, space - 6), &start) ||
        !ParseInt(line.substr(space + 1), &end))
      return false;
    // Ranges must ascend and may touch but not overlap: after 0 4096, a range starting at 4096 is
    // accepted and one starting at 4095 is refused. Each range must also end within the size.
    if (start < previousEnd || end <= start || end > journal.size) return false;
    journal.done.Add(start, end);
    previousEnd = end;
  }
  // Text without an end line, such as a cut-off journal, is refused.
  return false;
}

bool JournalMatches(const ResumeJournal& journal, int64_t size, const std::string& etag,
                    const std::string& lastModified) {
  // The server's validators pass through OneLine just as the stored ones did on encoding, so a
  // value containing line breaks still matches.
  return journal.size == size && journal.etag == OneLine(etag) && journal.lastModified == OneLine(lastModified);
}
