// The journal kept beside a file being downloaded ("<file>.qztj"): the server's size
// and validators when the download began and the byte ranges already on disk, and its
// text (journal_file reads and writes it).
//
// A journal is only trusted when it reads back whole and agrees with the server's file:
// same size, and the same ETag and Last-Modified as far as the server gives them.
#pragma once
#include <cstdint>
#include <string>

#include "engine/byte_ranges.h"
#include "transfer/download_rules.h"

struct ResumeJournal {
  int64_t size = -1;
  std::string etag;
  std::string lastModified;
  CRangeSet done;
};

std::string EncodeJournal(const ResumeJournal& journal);
// False for anything but a whole, consistent journal (ranges inside the size, in order).
bool DecodeJournal(const std::string& text, ResumeJournal* out);
bool JournalMatches(const ResumeJournal& journal, int64_t size, const std::string& etag,
                    const std::string& lastModified);
