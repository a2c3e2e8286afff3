/*
 * Tests SpeedRing and BuildEngineProgress. SpeedRing is a ten-slot ring of time and speed samples.
 * Its average counts only samples within ten seconds of the newest and skips samples with time
 * zero. BuildEngineProgress turns an engine progress message into a JobProgress, using the job's
 * file list and the job and file speed rings that EngineSpeedRings keeps from one call to the
 * next. The fixture job has two files, so the tests can check file names and an index past the
 * end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "downloadlib/engine_progress.h"
#include "downloadlib/job.h"

namespace {

TEST(SpeedRing, AveragesTheSamplesWithinTenSecondsOfTheNewest) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, int32_t>> samples;
    int32_t average;
  };
  // Worked rows: (10+11)/2 gives 10. Times 90 and 100 are ten apart, so (100+200)/2 gives 150.
  // Time 89 is eleven apart and drops out, leaving 200.
  const Case cases[] = {
      {"empty", {}, 0},
      {"one sample", {{100, 50}}, 50},
      {"integer division", {{100, 10}, {101, 11}}, 10},
      {"ten seconds old still counts", {{90, 100}, {100, 200}}, 150},
      {"eleven seconds old does not", {{89, 100}, {100, 200}}, 200},
      {"a sample without a time never counts", {{0, 1000}, {100, 200}}, 200},
      {"only samples without a time", {{0, 1000}}, 0},
      // Twelve samples: the first two are overwritten, the ring holds times 3 to 12.
      {"the ring wraps after ten slots",
       {{1, 900}, {2, 900}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {10, 10}, {11, 10}, {12, 10}},
       10},
  };
  for (const Case& c : cases) {
    SpeedRing ring;
    for (const auto& s : c.samples) ring.Add(s.first, s.second);
    EXPECT_EQ(c.average, ring.Average()) << c.what;
  }
}

TEST(SpeedRing, ClearForgetsEverySample) {
  // After Clear the ring averages zero, and a new sample stands alone.
  SpeedRing ring;
  ring.Add(5, 100);
  ring.Clear();
  EXPECT_EQ(0, ring.Average());
  ring.Add(6, 30);
  EXPECT_EQ(30, ring.Average());
}

class EngineProgress : public ::testing::Test {
 protected:
  EngineProgress() : job_(1, "job", nullptr) {
    job_.AddFile("http://cdn/a.bin", "C:\\dl\\", "a.bin");
    job_.AddFile("http://cdn/b.bin", "C:\\dl\\", "b.bin");
  }
  // Every message reports 3000 total bytes with 1000 done; only the file index, sample time and
  // speed vary.
  static nwEngineJobProgress Message(uint32_t index, int64_t sampleTime, uint32_t speed) {
    nwEngineJobProgress m{};
    m.engineJobId = 7;
    m.fileCount = 2;
    m.fileIndex = index;
    m.totalBytes = 3000;
    m.bytesDone = 1000;
    m.speedSample = speed;
    m.sampleTime = sampleTime;
    return m;
  }
  static nwEngineProgressEntry Entry(int64_t size, int64_t done, uint32_t speed) {
    // The entry's name is not used: the file name in the result comes from the job's file list.
    return nwEngineProgressEntry{"ignored", size, done, speed, 0, ""};
  }

  CJob job_;
  EngineSpeedRings rings_;
};

TEST_F(EngineProgress, JobAndFileFieldsFollowTheMessageAndTheRings) {
  nwEngineJobProgress first = Message(1, 500, 100);
  first.entries.push_back(Entry(2000, 500, 40));
  // This first call only seeds the rings, so the second call can show averaging.
  BuildEngineProgress(first, job_, rings_);
  nwEngineJobProgress second = Message(1, 501, 300);
  second.entries.push_back(Entry(2000, 800, 60));
  JobProgress p = BuildEngineProgress(second, job_, rings_);
  EXPECT_EQ(3000, p.totalBytes);
  EXPECT_EQ(1000, p.bytesDone);
  EXPECT_EQ(2, p.fileCount);
  EXPECT_EQ(1, p.fileIndex);
  // Percent is 1000 * 100 / 3000 truncated to 33. Remaining time is (3000-1000) / 200 = 10, and
  // the file's is (2000-800) / 50 = 24.
  EXPECT_EQ(33, p.percent);
  EXPECT_EQ(200, p.speed) << "average of 100 and 300";
  EXPECT_EQ(501, p.sampleClock);
  EXPECT_EQ(10, p.remainingSeconds) << "2000 bytes at 200";
  EXPECT_EQ(2000, p.fileSize);
  EXPECT_EQ(800, p.fileBytesDone);
  EXPECT_EQ(40, p.filePercent);
  EXPECT_EQ(50, p.fileSpeed) << "average of 40 and 60";
  EXPECT_EQ(24, p.fileRemainingSeconds) << "1200 bytes at 50";
  EXPECT_STREQ("b.bin", p.fileName);
}

TEST_F(EngineProgress, WithoutSpeedOrEntryOrValidIndexTheFieldsStayZero) {
  // Index 2 with no entries, zero totals and zero speed checks that percent and remaining time
  // stay zero instead of dividing by zero.
  nwEngineJobProgress m = Message(2, 500, 0);
  m.totalBytes = 0;
  m.bytesDone = 0;
  JobProgress p = BuildEngineProgress(m, job_, rings_);
  EXPECT_EQ(0, p.percent);
  EXPECT_EQ(0, p.speed);
  EXPECT_EQ(0, p.remainingSeconds);
  EXPECT_EQ(0, p.fileSize);
  EXPECT_EQ(0, p.fileSpeed);
  EXPECT_STREQ("", p.fileName) << "index 2 is past the job's two files";
}

TEST_F(EngineProgress, ASpeedSampleBeyondInt32IsHeldAtItsLargestValue) {
  // 0xFFFFFFFF would be negative as int32, so it is clamped to INT32_MAX. The remaining time is
  // then 2000 / INT32_MAX, which is zero.
  JobProgress p = BuildEngineProgress(Message(0, 500, 0xFFFFFFFFu), job_, rings_);
  EXPECT_EQ(INT32_MAX, p.speed);
  EXPECT_EQ(2000 / INT32_MAX, p.remainingSeconds);
  EXPECT_STREQ("a.bin", p.fileName);
}

}  // namespace
