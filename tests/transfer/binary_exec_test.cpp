#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/update_support.h"
#include "tests/transfer/test_files.h"
#include "transfer/binary_exec.h"
#include "transfer/service_log.h"

namespace {

// Starts whatever program the test names, whether it exists or not.
class NamedProgram : public CBinaryExec {
 public:
  explicit NamedProgram(std::string path) : path_(std::move(path)) {}
  bool GetExecutablePath(const CGetPath*, std::string* out) const override {
    *out = path_;
    return true;
  }

 private:
  std::string path_;
};

class EngineStartTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetServiceLog(); }
  void TearDown() override { SetElevatedEngineStart(false); }

  TempFolder folder_;
  CGetTestPath row_{folder_.Path()};
};

// Under Wine "runas" starts the program as "open" does: both succeed at the first step,
// which logs nothing.
TEST_F(EngineStartTest, TheEngineStartsAtTheFirstStepWithoutALogLine) {
  ASSERT_TRUE(InstallEngine(kOldEngine, folder_.Path()));
  CQZTDownloadV3Execute engine;
  int starts = 0;
  for (bool elevated : {false, true}) {
    SetElevatedEngineStart(elevated);
    EXPECT_TRUE(engine.Run(&row_));
    EXPECT_TRUE(WaitForEngineStarts(folder_.Path(), ++starts));
  }
  EXPECT_EQ(std::vector<std::string>{}, ServiceLogLines());
}

TEST_F(EngineStartTest, AMissingEngineIsNotStarted) {
  CQZTDownloadV3Execute engine;
  EXPECT_FALSE(engine.Run(&row_));
  EXPECT_EQ(std::vector<std::string>{"[WavedownLib] Run Binary (no executable file)"}, ServiceLogLines());
}

// The shell cannot start it, so CreateProcessA follows at once, and fails as well.
TEST_F(EngineStartTest, AProgramThatIsNotThereFailsEveryStep) {
  std::string path = folder_.Path() + "gone.exe";
  NamedProgram program(path);
  SetElevatedEngineStart(true);
  EXPECT_FALSE(program.Run(&row_));
  EXPECT_EQ(std::vector<std::string>{"[WavedownLib] Execute Fail4 " + path + ":2"}, ServiceLogLines());
}

}  // namespace
