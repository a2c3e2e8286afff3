// The small drive of the test run (scripts/small-drive.sh, CTest fixture small_drive): a
// tmpfs of a few MiB seen by Wine as a drive letter, for tests of a disk running out of
// room. Only programs marked with qzt_use_small_drive() get it.
#pragma once
#include <string>

struct SmallDrive {
  std::string root;  // "S:\\" when the drive is there
  std::string why;   // why it is not, for the skip message
  bool Available() const { return !root.empty(); }
};

// Looks for the drive named by QZT_SMALL_DRIVE and empties it, so each test starts with
// the whole drive free.
SmallDrive FindSmallDrive();
