// The engine's resume journal read back from disk: a file another run (or anything
// else) left beside a partial download. A journal it accepts must describe byte ranges
// inside the file, in order, and must read back the same once written again.
#include <string>

#include "engine/resume_journal.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = TextOf(data, size);
  ResumeJournal journal;
  if (!DecodeJournal(text, &journal)) return 0;
  Require(journal.size >= 0, "a journal's size is a byte count");
  int64_t previousEnd = 0;
  for (const ByteRange& r : journal.done.Ranges()) {
    Require(r.start >= previousEnd && r.start < r.end && r.end <= journal.size, "ranges lie in order inside the file");
    previousEnd = r.end;
  }
  Require(journal.done.Covered() <= journal.size, "no more bytes done than the file has");

  const std::string written = EncodeJournal(journal);
  ResumeJournal again;
  Require(DecodeJournal(written, &again), "a written journal reads back");
  Require(EncodeJournal(again) == written, "a written journal reads back the same");
  Require(JournalMatches(again, journal.size, journal.etag, journal.lastModified), "it matches its own file");
  return 0;
}
