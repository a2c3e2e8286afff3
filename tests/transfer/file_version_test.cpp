/*
 * Checks that ReadFileVersion returns the version string from the test engine programs' version
 * resources, and an empty string for a missing file or for a program that has no such resource.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/support/update_support.h"
#include "tests/transfer/test_files.h"
#include "transfer/file_version.h"

namespace {

TEST(FileVersion, ComesFromTheVersionResource) {
  EXPECT_EQ(kOldEngine, ReadFileVersion(TestEngineProgram(kOldEngine)));
  EXPECT_EQ(kNewEngine, ReadFileVersion(TestEngineProgram(kNewEngine)));
}

TEST(FileVersion, EmptyWithoutFileOrResource) {
  TempFolder temp;
  // The temporary folder is empty, so this path names no file at all.
  EXPECT_EQ("", ReadFileVersion(temp.Path() + kEngineName));
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  EXPECT_EQ("", ReadFileVersion(self)) << "the test program has no version resource";
}

}  // namespace
