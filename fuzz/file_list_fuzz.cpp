// The launcher's file-list parser over any bytes the CDN could serve: every URL it
// accepts is one trimmed line, and a list it accepts names each file safely and once.
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "launcher/file_list.h"
#include "transfer/ascii_case.h"
#include "transfer/download_rules.h"

namespace {

bool IsTrimmed(const std::string& url) {
  return url.empty() || (!std::isspace(static_cast<unsigned char>(url.front())) &&
                         !std::isspace(static_cast<unsigned char>(url.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FileList list = ParseFileList(data, static_cast<int64_t>(size));
  size_t lineEnds = 0;
  for (size_t i = 0; i < size; ++i) lineEnds += data[i] == '\n';
  Require(list.urls.size() <= lineEnds + 1, "no more URLs than lines");
  for (const std::string& url : list.urls) {
    Require(url.size() < kMaxFileListLine, "a URL is shorter than the line bound");
    Require(url.find('\n') == std::string::npos && std::strlen(url.c_str()) == url.size(),
            "a URL holds no line end and no NUL");
    Require(IsTrimmed(url), "a URL is trimmed");
  }
  if (list.error != FileListError::None) return 0;
  Require(!list.urls.empty(), "an accepted list has a URL");
  std::set<std::string> names;
  for (const std::string& url : list.urls) {
    const std::string name = LocalFileNameOf(url);
    Require(IsSafeLocalFileName(name), "an accepted list names its files safely");
    Require(names.insert(LowerAscii(name)).second, "an accepted list names each file once");
  }
  return 0;
}
