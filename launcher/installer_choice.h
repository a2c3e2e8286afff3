// Which downloaded file is the installer, and which list file a completion names.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// With a one-file list every path is the installer; otherwise a path whose part from
// its last "." on is ".exe" in any letter case.
bool IsInstallerPath(const std::string& path, size_t fileCount);

// The list index of a finished file from its completion text "<URL>,<local path>": the
// list URL that the text starts with (followed by a comma; the longest such URL, since
// URLs may hold commas). urls.size() when no list URL matches.
size_t FinishedFileIndex(const std::string& doneText, const std::vector<std::string>& urls);

// The installer among the finished files: of the paths the installer test accepts, the
// one whose URL comes last in the file list. Files finish in any order (the engine
// fetches several at once), so the last one to finish would now and then be another
// program of the list, such as the game itself, instead of its installer.
class InstallerChoice {
 public:
  // A finished file: its index in a list of fileCount URLs and its local path.
  void Offer(size_t listIndex, size_t fileCount, const std::string& path);
  // Empty until a path was accepted.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  size_t index_ = 0;
  bool chosen_ = false;
};
