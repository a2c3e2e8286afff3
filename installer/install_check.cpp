/*
 * Parses the check list into name and size pairs, compares each pair with a size lookup the caller
 * supplies, and formats the outcome as one record line. CheckDownload chains these steps. Null
 * text leaves the list Absent, and a parse failure marks it Invalid with the line number.
 * Otherwise the file comparison fills the result.
 */
#include "installer/install_check.h"

namespace {

bool ParseSize(const std::string& text, int64_t* size) {
  // With at most 18 digits the value stays below 10^18, under the int64 limit, so the loop cannot
  // overflow. A 19-digit size is refused even when it would fit.
  if (text.empty() || text.size() > 18) return false;  // 18 digits cannot overflow int64
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *size = value;
  return true;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  // The comma goes in only once out holds something, so {"a","b"} gives "a,b" and no names give an
  // empty string.
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

}  // namespace

bool ParseCheckList(const std::string& text, std::vector<ListedFile>* files, int* badLine) {
  files->clear();
  size_t start = 0;
  // number also counts skipped blank lines, so badLine matches the line in the text. A final
  // newline ends the loop with no extra empty line.
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Only the first tab splits the line. A later tab lands in the size text and makes that line
    // invalid.
    size_t tab = line.find('\t');
    ListedFile file;
    if (tab == 0 || tab == std::string::npos || !ParseSize(line.substr(tab + 1), &file.size)) {
      *badLine = number;
      return false;
    }
    file.name = line.substr(0, tab);
    files->push_back(file);
  }
  return true;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string::npos;
}

FileCheckResult CheckFiles(const std::vector<ListedFile>& files,
                           const std::function<int64_t(const std::string&)>& sizeOf) {
  FileCheckResult result;
  result.listed = static_cast<int>(files.size());
  for (const ListedFile& file : files) {
    // Names that fail IsPlainFileName get -1 without sizeOf being called, so they are reported as
    // missing.
    int64_t size = IsPlainFileName(file.name) ? sizeOf(file.name) : -1;
    if (size < 0) {
      result.missing.push_back(file.name);
    } else if (size != file.size) {
      result.wrongSize.push_back(file.name);
    } else {
      ++result.ok;
    }
  }
  return result;
}

SetupCheck CheckDownload(const std::string* listText, const std::function<int64_t(const std::string&)>& sizeOf) {
  SetupCheck check;
  if (!listText) return check;
  std::vector<ListedFile> files;
  if (!ParseCheckList(*listText, &files, &check.badLine)) {
    check.list = SetupCheck::List::Invalid;
    return check;
  }
  check.list = SetupCheck::List::Read;
  check.result = CheckFiles(files, sizeOf);
  return check;
}

std::string FormatStartRecord(const std::string& exePath, const SetupCheck& check) {
  std::string list = check.list == SetupCheck::List::Read     ? "ok"
                     : check.list == SetupCheck::List::Absent ? "absent"
                                                              : "bad:" + std::to_string(check.badLine);
  const FileCheckResult& r = check.result;
  return "started\t" + exePath + "\tlist=" + list + "\tlisted=" + std::to_string(r.listed) +
         "\tok=" + std::to_string(r.ok) + "\tmissing=" + Joined(r.missing) + "\twrong=" + Joined(r.wrongSize);
}
