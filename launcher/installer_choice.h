// Which downloaded file is the installer, and where a finished file lies.
#pragma once
#include <string>
#include <vector>

// With a one-file list every path is the installer; otherwise a path whose part from
// its last "." on is ".exe" in any letter case.
bool IsInstallerPath(const std::string& path, size_t fileCount);

// The local path of a finished file from its completion text "<URL>,<local path>": the
// list URL that the text starts with (followed by a comma; the longest such URL, since
// URLs may hold commas) names the file, which lies in folder under its local name.
// Empty when no list URL matches.
std::string LocalPathOfFinishedFile(const std::string& doneText, const std::vector<std::string>& urls,
                                    const std::string& folder);
