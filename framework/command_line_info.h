// CCommandLineInfo stands for what a program makes of its command line: the application
// hands it every argument in turn (ParseParam); the base keeps the first plain argument
// as a file name. Programs derive from it to read arguments of their own.
#pragma once
#include <windows.h>

#include "framework/object.h"
#include "framework/text_string.h"

class CCommandLineInfo : public CObject {
 public:
  // param is the argument without its leading '-' or '/' when flag is TRUE; last is
  // TRUE for the final argument.
  virtual void ParseParam(const char* param, BOOL flag, BOOL last);

  CString m_strFileName;
};

// Hands argv[1..argc-1] to info; what CWinApp::ParseCommandLine does with the process's own.
void ParseCommandLineArgs(int argc, char** argv, CCommandLineInfo& info);
