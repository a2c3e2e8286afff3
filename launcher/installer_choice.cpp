#include "launcher/installer_choice.h"

#include "transfer/ascii_case.h"

bool IsInstallerPath(const std::string& path, size_t fileCount) {
  if (fileCount == 1) return true;
  size_t dot = path.rfind('.');
  // "." is never a trail byte in CP949, so what follows it compares as ASCII.
  return dot != std::string::npos && LowerAscii(path.substr(dot)) == ".exe";
}

size_t FinishedFileIndex(const std::string& doneText, const std::vector<std::string>& urls) {
  size_t match = urls.size();
  for (size_t i = 0; i < urls.size(); ++i) {
    const std::string& url = urls[i];
    bool prefix = doneText.size() > url.size() && doneText.compare(0, url.size(), url) == 0 &&
                  doneText[url.size()] == ',';
    if (prefix && (match == urls.size() || url.size() > urls[match].size())) match = i;
  }
  return match;
}

void InstallerChoice::Offer(size_t listIndex, size_t fileCount, const std::string& path) {
  if (!IsInstallerPath(path, fileCount)) return;
  // A file finished again (a restarted job) takes its own place back.
  if (chosen_ && listIndex < index_) return;
  path_ = path;
  index_ = listIndex;
  chosen_ = true;
}
