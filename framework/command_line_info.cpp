/*
 * Gives each argument to ParseParam, flagged when it starts with '-' or '/', and keeps only the
 * first plain argument as the file name.
 */
#include "framework/command_line_info.h"

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL) {
  if (!flag && m_strFileName.IsEmpty()) m_strFileName = param;
}

void ParseCommandLineArgs(int argc, char** argv, CCommandLineInfo& info) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    BOOL flag = arg[0] == '-' || arg[0] == '/';
    info.ParseParam(flag ? arg + 1 : arg, flag, i == argc - 1);
  }
}
