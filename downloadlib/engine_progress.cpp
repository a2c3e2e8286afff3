/*
 * Turns one engine progress message into a JobProgress record. Each speed sample goes into the
 * job's ring or the file's ring, and the record shows that ring's windowed average instead of the
 * raw sample; percent and remaining time follow from it.
 */
#include "downloadlib/engine_progress.h"

#include <cstdint>
#include <cstdio>

#include "downloadlib/job.h"

namespace {

int32_t Percent(int64_t done, int64_t total) {
  // Integer percent, 0 unless both sides are positive: 50 of 200 bytes gives 25.
  return (done > 0 && total > 0) ? static_cast<int32_t>(done * 100 / total) : 0;
}

// A zero speed divides by 1, so the remaining time becomes the raw count of bytes left.
int64_t Remaining(int64_t total, int64_t done, int64_t speed) { return (total - done) / (speed ? speed : 1); }

// Speed samples are unsigned on the wire; one beyond int32 is held at its largest value
// rather than turned negative.
int32_t Speed(uint32_t sample) { return sample > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sample); }

}  // namespace

void SpeedRing::Add(int64_t sampleTime, int32_t speed) {
  // newest_ starts at -1, so the first Add writes slot 0 and the eleventh overwrites slot 0 again.
  newest_ = (newest_ + 1) % kSlots;
  slots_[newest_] = {sampleTime, speed};
}

int32_t SpeedRing::Average() const {
  if (newest_ < 0) return 0;
  int64_t newestTime = slots_[newest_].time;
  int64_t sum = 0;
  int64_t count = 0;
  for (const Slot& s : slots_) {
    // Skips empty slots (time 0) and samples older than the window. With the newest sample at 25,
    // one at 14 is 11 seconds old and is left out, while one at 15 counts.
    if (s.time == 0 || newestTime - s.time > kWindowSeconds) continue;
    sum += s.speed;
    ++count;
  }
  return count ? static_cast<int32_t>(sum / count) : 0;
}

void SpeedRing::Clear() { *this = SpeedRing(); }

JobProgress BuildEngineProgress(const nwEngineJobProgress& message, CJob& job, EngineSpeedRings& rings) {
  JobProgress p{};
  p.totalBytes = message.totalBytes;
  p.bytesDone = message.bytesDone;
  p.fileCount = static_cast<int32_t>(message.fileCount);
  p.fileIndex = static_cast<int32_t>(message.fileIndex);
  p.percent = Percent(p.bytesDone, p.totalBytes);
  rings.job.Add(message.sampleTime, Speed(message.speedSample));
  p.speed = rings.job.Average();
  p.sampleClock = message.sampleTime;
  p.remainingSeconds = Remaining(p.totalBytes, p.bytesDone, p.speed);
  if (!message.entries.empty()) {
    const nwEngineProgressEntry& file = message.entries.front();
    p.fileSize = file.size;
    p.fileBytesDone = file.bytesDone;
    p.filePercent = Percent(file.bytesDone, file.size);
    rings.file.Add(message.sampleTime, Speed(file.speedSample));
    p.fileSpeed = rings.file.Average();
    p.fileRemainingSeconds = Remaining(file.size, file.bytesDone, p.fileSpeed);
  }
  // The name is copied only for an index inside the job's file list; otherwise it stays empty, as
  // the record was zero-initialized.
  if (message.fileIndex < static_cast<uint32_t>(job.FileCount()))
    std::snprintf(p.fileName, sizeof p.fileName, "%s", job.Files()[message.fileIndex].fileName.c_str());
  return p;
}
