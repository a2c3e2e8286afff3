// The archive entry-name check and the local file-name check over any name an archive
// or a file list could hold. A name either check lets through is walked as Windows
// resolves it, and must stay inside its folder.
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "transfer/archive_paths.h"
#include "transfer/download_rules.h"

namespace {

// Windows drops trailing dots and blanks of a component: what is left names it.
std::string AsWindowsKeepsIt(std::string component) {
  while (!component.empty() && (component.back() == '.' || component.back() == ' ')) component.pop_back();
  return component;
}

// False when the walk below the folder ever climbs above it, or starts at a root.
bool StaysInside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  int depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string component = name.substr(start, end - start);
    const std::string kept = AsWindowsKeepsIt(component);
    const bool dotsOnly = kept.empty() && component.find("..") != std::string::npos;
    if (component == ".." || dotsOnly || kept == "..") {
      if (--depth < 0) return false;
    } else if (!kept.empty() && kept != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = TextOf(data, size);
  if (IsSafeEntryName(name)) Require(StaysInside(name), "a safe entry name stays inside its folder");
  if (IsSafeLocalFileName(name)) {
    Require(IsSafeEntryName(name), "a safe local name is a safe entry name");
    Require(name.find_first_of("/\\:") == std::string::npos, "a safe local name is one component");
  }
  return 0;
}
