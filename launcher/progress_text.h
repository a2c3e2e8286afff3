// The texts of the progress labels: byte sizes, speeds, durations and the current file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "%0.f Bytes" below 1 KB, then "%.2f KB", "MB", "GB", "TB" (each unit from 1024 of the
// one below); empty from 1024 TB on.
std::string FormatSize(double bytes);
// "0 Bytes/Sec" for 0 and below, "%0.f Bytes/Sec" below 1 KB, then "%0.2f KB/Sec" to
// "TB/Sec"; "0 Bytes/Sec" again from 1024 TB/Sec on.
std::string FormatSpeed(double bytesPerSecond);
// "%02d:%02d:%02d" hours (whole days dropped), minutes, seconds.
std::string FormatDuration(int64_t seconds);
// "[number/count]name" for the file at index (0-based) of the list, with its local
// name; empty when index is past the list.
std::string CurrentFileText(int index, const std::vector<std::string>& urls);
