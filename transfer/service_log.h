// The library's plain-text diagnostic log, "config\service.log" in the engine folder.
// Every entry is "[<ctime text>] <line>" and ends in CR CR LF on disk (the line's CR LF
// written in text mode). Logging never fails its caller: an entry that cannot be
// written is dropped.
#pragma once
#include <string>

// Creates the log's folders and empties the log.
void ResetServiceLog();
void WriteServiceLog(const char* line);
// One entry formatted as by printf, of any length.
void WriteServiceLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where the log lives; empty when no path can be formed.
std::string ServiceLogPath();

constexpr char kLogLaunch[] = "[WavedownLib] Launch";
constexpr char kLogTerminated[] = "[WavedownLib] Terminated";
constexpr char kLogEnginePathDenied[] = "[WavedownLib] engine path access failed";
constexpr char kLogDownloadPathDenied[] = "[WavedownLib] download path access failed";
constexpr char kLogPatchSuccess[] = "[WavedownLib] Patch Success";
constexpr char kLogPatchFail[] = "[WavedownLib] Patch Fail";
constexpr char kLogEngineClosed[] = "[WavedownLib] localClosed()";
