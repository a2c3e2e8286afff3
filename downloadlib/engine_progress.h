// The progress of a job the engine runs, computed from the engine's progress messages:
// the speed shown is the average of the recent speed samples, kept in a small ring per
// job and one for the file in progress. Pure: no sockets, no clock.
#pragma once
#include <cstdint>

#include "downloadlib/download_lib.h"
#include "netcore/engine_messages.h"

class CJob;

class SpeedRing {
 public:
  static constexpr int kSlots = 10;
  // Samples more than this much older than the newest one no longer count.
  static constexpr int64_t kWindowSeconds = 10;

  // Writes the next slot (the oldest once the ring is full).
  void Add(int64_t sampleTime, int32_t speed);
  // The integer average of the speeds whose time is set and within the window of the
  // newest sample; 0 when there is none.
  int32_t Average() const;
  void Clear();

 private:
  struct Slot {
    int64_t time = 0;
    int32_t speed = 0;
  };
  Slot slots_[kSlots];
  int newest_ = -1;
};

// The speed rings of one job on the engine.
struct EngineSpeedRings {
  SpeedRing job;
  SpeedRing file;
};

// Feeds the rings with the message's samples and builds the job's progress record. The
// name of the file in progress is the local name of the job's file at the message's
// index, when the job has that many files.
JobProgress BuildEngineProgress(const nwEngineJobProgress& message, CJob& job, EngineSpeedRings& rings);
