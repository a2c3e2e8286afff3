#include "launcher/installer_choice.h"

#include "transfer/download_rules.h"
#include "transfer/ascii_case.h"

bool IsInstallerPath(const std::string& path, size_t fileCount) {
  if (fileCount == 1) return true;
  size_t dot = path.rfind('.');
  // "." is never a trail byte in CP949, so what follows it compares as ASCII.
  return dot != std::string::npos && LowerAscii(path.substr(dot)) == ".exe";
}

std::string LocalPathOfFinishedFile(const std::string& doneText, const std::vector<std::string>& urls,
                                    const std::string& folder) {
  const std::string* match = nullptr;
  for (const std::string& url : urls) {
    bool prefix = doneText.size() > url.size() && doneText.compare(0, url.size(), url) == 0 &&
                  doneText[url.size()] == ',';
    if (prefix && (!match || url.size() > match->size())) match = &url;
  }
  return match ? folder + LocalFileNameOf(*match) : std::string();
}
