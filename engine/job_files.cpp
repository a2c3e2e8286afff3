/*
 * Turns each record of the client's file list into an EngineJobFile and checks it in this order:
 * folder, local name, path length, a case-insensitive path collision, then mirrors. It stops at
 * the first failure and puts a message in error. out is cleared first, so on failure it holds only
 * the files accepted before the bad one.
 */
#include "engine/job_files.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "transfer/folders.h"
#include "engine/resume_journal.h"
#include "netcore/http_url.h"
#include "transfer/download_rules.h"

namespace {

// The longest suffix written beside a file: its journal's temporary name.
constexpr size_t kJournalSuffix = 10;

// A drive letter, a colon and a backslash come first, then every non-empty step between
// backslashes must pass IsSafeLocalFileName. Empty steps, such as the one after the trailing
// backslash of C:\dl\, are skipped.
bool IsAbsoluteFolder(const std::string& folder) {
  if (folder.size() < 3 || !std::isalpha(static_cast<unsigned char>(folder[0])) || folder[1] != ':' ||
      folder[2] != '\\')
    return false;
  size_t start = 3;
  while (start < folder.size()) {
    size_t end = folder.find('\\', start);
    std::string step = folder.substr(start, end - start);
    if (!step.empty() && !IsSafeLocalFileName(step)) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

bool PrepareJobFiles(const nwEngineFileListRecord& list, std::vector<EngineJobFile>* out, std::string* error) {
  out->clear();
  if (list.files.empty() || list.files.size() > kMaxJobFiles) {
    *error = "the file list is empty or too long";
    return false;
  }
  std::set<std::string> paths;
  for (const nwEngineFileRecord& file : list.files) {
    EngineJobFile target;
    target.folder = NormaliseFolder(file.folder);
    target.name = file.fileName;
    target.path = target.folder + target.name;
    target.urls = file.urls;
    target.mirrors = SplitMirrors(file.urls);
    target.listedSize = file.size;
    if (!IsAbsoluteFolder(target.folder)) {
      *error = "bad folder: " + file.folder;
      return false;
    }
    if (!IsSafeLocalFileName(target.name)) {
      *error = "bad local file name: " + target.name;
      return false;
    }
    // Leaves room for the journal's name beside the file. With MAX_PATH at 260, a path of 250
    // characters is refused and one of 249 is accepted.
    if (target.path.size() + kJournalSuffix >= MAX_PATH) {
      *error = "path too long: " + target.path;
      return false;
    }
    // Lower-cased because Windows paths ignore case, so C:\A\x.bin and c:\a\X.BIN count as one
    // path.
    if (!paths.insert(Lower(target.path)).second) {
      *error = "two files on one path: " + target.path;
      return false;
    }
    nwParsedUrl parsed;
    // An empty mirror list is refused, and every mirror must parse with a non-empty host and a
    // non-zero port.
    bool usable = !target.mirrors.empty();
    for (const std::string& mirror : target.mirrors) usable = usable && nwParseHttpUrl(mirror.c_str(), &parsed) && !parsed.host.empty() && parsed.port != 0;
    if (!usable) {
      *error = "no usable URL for " + target.name;
      return false;
    }
    out->push_back(target);
  }
  return true;
}
