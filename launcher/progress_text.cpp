/*
 * Turns raw counts into label text: sizes and speeds share ScaleToUnit, which multiplies by 1/1024
 * up to four times and stops at the first unit below 1024, while values below 1024 print as whole
 * bytes. Durations split seconds into hours, minutes and seconds, and CurrentFileText numbers one
 * URL of the list with its local name.
 */
#include "launcher/progress_text.h"

#include <cstdio>

#include "transfer/download_rules.h"

namespace {

constexpr double kStep = 1.0 / 1024;
const char* const kUnits[] = {"KB", "MB", "GB", "TB"};

std::string Printed(const char* format, double value, const char* unit) {
  char text[256];
  std::snprintf(text, sizeof text, format, value, unit);
  return text;
}

// The value in the largest unit it reaches (unit index 0 = KB), or -1 past TB.
int ScaleToUnit(double* x) {
  for (int unit = 0; unit < 4; ++unit) {
    *x *= kStep;
    // 1536 bytes become 1.5 on the first pass, so unit 0 and "1.50 KB"; from 1024 TB on no unit
    // fits.
    if (*x < 1024) return unit;
  }
  return -1;
}

}  // namespace

std::string FormatSize(double bytes) {
  if (bytes < 1024) return Printed("%0.f %s", bytes, "Bytes");
  double x = bytes;
  int unit = ScaleToUnit(&x);
  return unit < 0 ? std::string() : Printed("%.2f %s", x, kUnits[unit]);
}

std::string FormatSpeed(double bytesPerSecond) {
  const std::string none = "0 Bytes/Sec";
  if (bytesPerSecond <= 0) return none;
  if (bytesPerSecond < 1024) return Printed("%0.f %s/Sec", bytesPerSecond, "Bytes");
  double x = bytesPerSecond;
  int unit = ScaleToUnit(&x);
  return unit < 0 ? none : Printed("%0.2f %s/Sec", x, kUnits[unit]);
}

std::string FormatDuration(int64_t seconds) {
  // Each part drops what the larger unit holds: 90061 seconds give 25 - 24 = 1 hour, 1501 - 1500 =
  // 1 minute and 1 second, "01:01:01".
  const int64_t hours = seconds / 3600 - (seconds / 86400) * 24;
  const int64_t minutes = seconds / 60 - (seconds / 3600) * 60;
  const int64_t rest = seconds - (seconds / 60) * 60;
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(hours), static_cast<int>(minutes),
                static_cast<int>(rest));
  return text;
}

std::string CurrentFileText(int index, const std::vector<std::string>& urls) {
  if (index < 0 || static_cast<size_t>(index) >= urls.size()) return std::string();
  const std::string& url = urls[static_cast<size_t>(index)];
  // A URL without "/" shows no name.
  std::string name = url.find('/') == std::string::npos ? std::string() : LocalFileNameOf(url);
  char prefix[64];
  // Index 2 of five URLs prints "[3/5]".
  std::snprintf(prefix, sizeof prefix, "[%d/%d]", index + 1, static_cast<int>(urls.size()));
  return prefix + name;
}
