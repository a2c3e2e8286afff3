// Files for the transfer tests: fixtures made by the build next to the test program,
// and a private temporary folder that is removed with everything in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The folder of the running test program, ending in "\".
std::string TestProgramFolder();

// The bytes of a file in the fixtures folder beside the test program.
std::vector<uint8_t> ReadFixture(const std::string& name);
std::string FixturePath(const std::string& name);

// The content of a file; a test failure and "" when it cannot be read.
std::string FileText(const std::string& path);
bool PathExists(const std::string& path);

// Runs one extract action over data into folder.
template <class Action>
int ExtractWith(const std::vector<uint8_t>& data, const std::string& folder) {
  Action action;
  return action.Extract(data.data(), static_cast<int64_t>(data.size()), folder.c_str());
}

// Every file below folder, as paths relative to it with "\" separators, sorted.
std::vector<std::string> ListFiles(const std::string& folder);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Ends in "\".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
