// Starting the engine program at the end of an update. The start asks for elevation
// where the system has it and the library allows it, and falls back step by step to a
// plain start, writing every failed step to the service log:
//   1. ShellExecuteExA with "runas" (or "open"): success ends the start at once.
//   2. When the user refused elevation (Fail1): "open" once more (Success2 / Fail2),
//      then CreateProcessA (Success3 / Fail3).
//   3. Any other failure: CreateProcessA at once (Success4 / Fail4).
// After steps 2 and 3 the start waits until the program first waits for input.
#pragma once
#include <string>

class CGetPath;

// Whether the "runas" verb may be used; off until the download library starts.
void SetElevatedEngineStart(bool on);

class CBinaryExec {
 public:
  virtual ~CBinaryExec() = default;

  // The program to start; false when there is none to start.
  virtual bool GetExecutablePath(const CGetPath* row, std::string* out) const = 0;

  // True when one of the attempts started the program. May block without limit while
  // the started program has not yet waited for input.
  bool Run(const CGetPath* row) const;
};

// The engine: the engine path of the row, when that file exists.
class CQZTDownloadV3Execute : public CBinaryExec {
 public:
  bool GetExecutablePath(const CGetPath* row, std::string* out) const override;
};
