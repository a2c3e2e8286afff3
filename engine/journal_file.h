// The journal file on disk. It is replaced atomically (written to a temporary file, then
// moved over the old one), so a killed engine or a power cut leaves either the previous
// journal or the new one.
#pragma once
#include <string>

#include "engine/resume_journal.h"

// The caller flushes the file's data before, so the journal never claims bytes that a
// power cut could still lose.
bool WriteJournalFile(const std::string& path, const ResumeJournal& journal);
bool ReadJournalFile(const std::string& path, ResumeJournal* out);
