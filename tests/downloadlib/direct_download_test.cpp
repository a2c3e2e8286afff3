// The direct download end to end, through the public call interface only: a job's
// files come from a scripted CDN, its events reach the window, and the transfer is
// reported to a scripted agent server.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "downloadlib/download_lib.h"
#include "downloadlib/job_manager.h"
#include "downloadlib/platform_downloader.h"
#include "netcore/framing.h"
#include "tests/downloadlib/cdn_answers.h"
#include "tests/support/event_window.h"
#include "tests/support/scripted_server.h"

namespace {

// Port of the scripted agent server. SetUp sets it before the library starts, and CreateDirect
// reads it each time the job manager asks for a direct downloader.
uint16_t g_agentPort = 0;

// Builds the direct downloader that the job manager takes from the factory. Its reporter sends
// transfer reports to the scripted agent server on the loopback address.
CJobDownloader* CreateDirect(CJobManager* owner) {
  return new CPlatFormDownloader(owner, new CPlatFormReporter("127.0.0.1", g_agentPort));
}
// The engine slot of the factory yields no downloader, and the jobs in these tests are fetched
// straight from the scripted CDN.
CJobDownloader* CreateNoEngine(CJobManager*) { return nullptr; }
const CJobManager::DownloaderFactory kFactory = {CreateDirect, CreateNoEngine};

// Reads the whole file as raw bytes. A missing file gives an empty string, because the failed
// stream yields no characters.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte size of an agent report with the given record count. There are 18 bytes before the first
// record (the record count sits at offset 14), then 298 bytes for each record, rounded up to a
// multiple of 8. For 3 records, 18 + 894 = 912, which is already a multiple of 8. For 1 record,
// 316 rounds up to 320.
size_t ReportSize(int records) { return (14 + 4 + 298 * records + 7) / 8 * 8; }

// Reads the 8-byte received count of one record. Records start at offset 18 and are 298 bytes
// each, and the count lies 289 bytes into its record. It is copied in the machine's byte order.
// For record 2 the offset is 18 + 596 + 289 = 903, ending 1 byte before the record's end at 912.
int64_t ReceivedOf(const std::string& report, int record) {
  int64_t v;
  std::memcpy(&v, report.data() + 18 + 298 * record + 289, 8);
  return v;
}

class DirectDownload : public ::testing::Test {
 protected:
  // The agent port and the factory are in place before StartDownloadLib, so any downloader the
  // library makes already sees them. The tick count in the folder name keeps runs from sharing
  // files. The folder itself is not created here, so a test that needs it on disk makes it.
  void SetUp() override {
    g_agentPort = agent_.Port();
    CJobManager::SetDownloaderFactory(&kFactory);
    ASSERT_EQ(DL_OK, StartDownloadLib(window_.Handle()));
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    folder_ = std::string(base) + "qzt-direct-" + std::to_string(GetTickCount64()) + "\\";
  }
  // The library is stopped first, while the factory it was started with is still installed.
  void TearDown() override {
    StopDownloadLib();
    CJobManager::SetDownloaderFactory(nullptr);
  }
  // Builds a URL on the scripted CDN's loopback port.
  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(cdn_.Port()) + path; }
  // Pumps window messages until an event with this code whose param is this job has been seen, or
  // until ms pass. It returns true when such an event was found.
  bool WaitForEvent(WPARAM code, JobHandle job, unsigned ms = 15000) {
    return window_.PumpUntil([&] {
      for (const LibEvent& e : window_.Events())
        if (e.code == code && static_cast<JobHandle>(e.param) == job) return true;
      return false;
    }, ms);
  }

  ScriptedServer cdn_;
  ScriptedServer agent_;
  EventWindow window_;
  std::string folder_;
};

TEST_F(DirectDownload, AJobDownloadsItsFilesReportsThemAndResumesAfterAStop) {
  const size_t kSize = 40000;
  const std::string bodies[] = {Body(kSize, 'a'), Body(kSize, 'b'), Body(kSize, 'c')};
  // The CDN serves its scripted connections in the order they were added. First come three size
  // probes that get headers only, then three transfers that get headers and body. So connections 0
  // to 2 are the probes and 3 to 5 the transfers, which the Received checks below rely on.
  for (int i = 0; i < 3; ++i) cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(kSize)), Peer::Stall()});
  for (const std::string& body : bodies)
    cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(kSize) + body, 8000, 5), Peer::Stall()});
  // One report for the three-file job is expected. The agent reads exactly ReportSize(3) = 912
  // bytes before it answers.
  agent_.AddConnection({Peer::ReadBytes(ReportSize(3)), Peer::Send(AgentReply()), Peer::Stall()});

  JobHandle job = 0;
  ASSERT_EQ(DL_OK, CreateJob(&job, "e2e job"));
  const char* names[] = {"one.bin", "two.bin", "three.bin"};
  for (const char* name : names) ASSERT_EQ(DL_OK, AddJobFile(job, Url(std::string("/game/") + name).c_str(), folder_.c_str()));
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, job));

  // The job's first event must be its size and its last the done event, with a final progress
  // event just before it.
  std::vector<WPARAM> codes = window_.Codes();
  EXPECT_EQ(EV_JOB_SIZE, codes.front());
  EXPECT_EQ(EV_JOB_DONE, codes.back());
  EXPECT_EQ(EV_JOB_PROGRESS, codes[codes.size() - 2]);
  EXPECT_EQ(3, window_.Count(EV_FILE_DONE));
  JobSizeInfo size{};
  ASSERT_EQ(DL_OK, GetJobSizeInfo(job, &size));
  EXPECT_EQ(3, size.fileCount);
  EXPECT_EQ(static_cast<int64_t>(3 * kSize), size.totalBytes);
  // Files complete in the order they were added. So the i-th popped entry has sequence i + 1 and
  // the text "url,local path".
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bodies[i], ReadAll(folder_ + names[i])) << names[i];
    FileDoneEntry done{};
    ASSERT_EQ(DL_OK, PopCompletedFile(job, &done));
    EXPECT_EQ(i + 1, done.sequence);
    EXPECT_EQ(Url(std::string("/game/") + names[i]) + "," + folder_ + names[i], std::string(done.text));
  }
  JobResult result{};
  ASSERT_EQ(DL_OK, GetJobResult(job, &result));
  EXPECT_EQ(3, result.fileCount);
  EXPECT_EQ(3, result.filesCompleted);
  JobProgress progress{};
  GetJobProgress(job, &progress);
  EXPECT_EQ(static_cast<int64_t>(3 * kSize), progress.bytesDone);
  EXPECT_EQ(100, progress.percent);
  // Connection 0 is a size probe and must carry no Range header. Connection 3 is the first
  // transfer and asks from byte 0.
  EXPECT_EQ(std::string::npos, cdn_.Received(0).find("Range:")) << "a size probe asks for the whole file";
  EXPECT_NE(std::string::npos, cdn_.Received(3).find("Range: bytes=0-\r\n"));

  // The report arrives after the job ends, so the window is pumped until all 912 bytes are in.
  ASSERT_TRUE(window_.PumpUntil([&] { return agent_.Received(0).size() >= ReportSize(3); }, 8000));
  std::string report = agent_.Received(0);
  nwFrameHeader header = nwReadFrameHeader(reinterpret_cast<const uint8_t*>(report.data()));
  EXPECT_EQ(768, header.category);
  EXPECT_EQ(154, header.command);
  // Byte 14 holds the record count. The first record starts at offset 18 with the job name, and
  // the file's URL lies 33 bytes into the record.
  EXPECT_EQ(3, report[14]);
  EXPECT_STREQ("e2e job", report.data() + 18);
  EXPECT_EQ(Url("/game/one.bin"), std::string(report.data() + 18 + 33));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<int64_t>(kSize), ReceivedOf(report, i));

  // A second job: stopped in the middle, then started again, it resumes its file.
  const size_t kBig = 3 * 1024 * 1024;
  // The second job uses CDN connection 6 for its probe and 7 for its transfer, and agent
  // connection 1 for a one-record report of 320 bytes.
  std::string big = Body(kBig, 'z');
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(kBig)), Peer::Stall()});
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(kBig) + big, 16384, 20), Peer::Stall()});
  agent_.AddConnection({Peer::ReadBytes(ReportSize(1)), Peer::Send(AgentReply()), Peer::Stall()});
  JobHandle second = 0;
  ASSERT_EQ(DL_OK, CreateJob(&second, "resume job"));
  ASSERT_EQ(DL_OK, AddJobFile(second, Url("/game/big.bin").c_str(), folder_.c_str()));
  ASSERT_EQ(DL_OK, StartJob(second, 1));
  // Waits until more than 200000 bytes arrived, so that the stop lands in the middle of the
  // 3145728-byte file.
  ASSERT_TRUE(window_.PumpUntil([&] {
    JobProgress p{};
    GetJobProgress(second, &p);
    return p.bytesDone > 200000;
  }, 15000));
  ASSERT_EQ(DL_OK, StopJob(second, 1));
  // The partial file must be nonempty and shorter than the whole. Its size becomes the offset the
  // restart must ask from.
  size_t partial = ReadAll(folder_ + "big.bin").size();
  ASSERT_GT(partial, 0u);
  ASSERT_LT(partial, kBig);
  ASSERT_TRUE(window_.PumpUntil([&] { return agent_.Received(1).size() >= ReportSize(1); }, 8000));
  EXPECT_EQ(static_cast<int64_t>(partial), ReceivedOf(agent_.Received(1), 0)) << "a stop reports what came so far";

  // The restart adds connection 8 as a new size probe and connection 9 as a 206 answer carrying
  // only the missing tail. For partial = 250000 the range header reads "bytes
  // 250000-3145727/3145728" and the body is 2895728 bytes.
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(kBig)), Peer::Stall()});
  std::string rest = big.substr(partial);
  std::string ranged = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(partial) + "-" +
                       std::to_string(kBig - 1) + "/" + std::to_string(kBig) + "\r\nContent-Length: " +
                       std::to_string(rest.size()) + "\r\n\r\n" + rest;
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(ranged), Peer::Stall()});
  ASSERT_EQ(DL_OK, StartJob(second, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, second));
  // Connection 9 must ask from the partial size, which shows the job resumed instead of starting
  // from byte 0.
  EXPECT_NE(std::string::npos, cdn_.Received(9).find("Range: bytes=" + std::to_string(partial) + "-\r\n"));
  EXPECT_TRUE(ReadAll(folder_ + "big.bin") == big) << "the resumed file is whole and right";
}

TEST_F(DirectDownload, RefusedNamesWriteNothingAndFailedSizeChecksBecomeJobStatuses) {
  JobHandle job = 0;
  ASSERT_EQ(DL_OK, CreateJob(&job, "bad names"));
  // The URL's last segment is "..", and AddJobFile refuses it. The job is left with no files, so
  // StartJob fails as well.
  EXPECT_EQ(DL_FAIL, AddJobFile(job, "http://127.0.0.1:1/dir/..", folder_.c_str())) << "refused when added";
  EXPECT_EQ(DL_FAIL, StartJob(job, 1)) << "nothing is fetched or written";
  WIN32_FIND_DATAA found;
  // Counts the folder's entries other than "." and "..". A folder that was never created makes
  // FindFirstFileA return INVALID_HANDLE_VALUE, which also gives a count of 0.
  HANDLE h = FindFirstFileA((folder_ + "*").c_str(), &found);
  int entries = 0;
  if (h != INVALID_HANDLE_VALUE) {
    // Each strcmp is nonzero for any other name, so the && adds 1 only for real entries.
    do entries += std::strcmp(found.cFileName, ".") && std::strcmp(found.cFileName, "..");
    while (FindNextFileA(h, &found));
    FindClose(h);
  }
  EXPECT_EQ(0, entries) << "the job's folder holds nothing";

  // A 404 to the size probe ends the job with a failed status instead of a done event.
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"), Peer::Stall()});
  JobHandle missing = 0;
  ASSERT_EQ(DL_OK, CreateJob(&missing, "missing"));
  ASSERT_EQ(DL_OK, AddJobFile(missing, Url("/gone.bin").c_str(), folder_.c_str()));
  ASSERT_EQ(DL_OK, StartJob(missing, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_STATUS, missing));
  // No text buffer is given, and only the status code is checked.
  JobStatus status{0, nullptr};
  PopJobStatus(missing, &status);
  EXPECT_EQ(JOB_STATUS_FAILED, status.code);
  // The failed job is no longer held, so stopping it fails.
  EXPECT_EQ(DL_FAIL, StopJob(missing, 1)) << "the direct downloader no longer holds it";
}

TEST_F(DirectDownload, UrlsTheHttpLayerRefusesFailTheJobOrFallToTheNextMirror) {
  // "https://" is refused before any connect; the failure must come back later, from the
  // worker's loop, not inside the size checker's own loop over its probes.
  const char* refused[] = {"https://127.0.0.1:1/one.bin", "https://127.0.0.1:1/two.bin", "https://127.0.0.1:1/three.bin"};
  // All three files are refused. The single failed status names the first URL, and no file-done or
  // job-done event follows.
  JobHandle job = 0;
  ASSERT_EQ(DL_OK, CreateJob(&job, "refused"));
  for (const char* url : refused) ASSERT_EQ(DL_OK, AddJobFile(job, url, folder_.c_str()));
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_STATUS, job));
  // The status text's length is read first to size the buffer that PopJobStatus fills.
  int length = 0;
  GetJobStatusLength(job, &length);
  std::vector<char> text(length);
  JobStatus status{0, text.data()};
  ASSERT_EQ(DL_OK, PopJobStatus(job, &status));
  EXPECT_EQ(JOB_STATUS_FAILED, status.code);
  EXPECT_STREQ(refused[0], text.data());
  EXPECT_EQ(0, window_.Count(EV_JOB_DONE));
  EXPECT_EQ(0, window_.Count(EV_FILE_DONE));

  const size_t kSize = 3000;
  const std::string bodies[] = {Body(kSize, 'm'), Body(kSize, 'n')};
  // Only the second mirror of each file reaches the CDN, so the script holds two probes followed
  // by two transfers.
  for (int i = 0; i < 2; ++i) cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(kSize)), Peer::Stall()});
  for (const std::string& body : bodies)
    cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(Headers(kSize) + body), Peer::Stall()});
  agent_.AddConnection({Peer::ReadBytes(ReportSize(2)), Peer::Send(AgentReply()), Peer::Stall()});
  JobHandle mixed = 0;
  ASSERT_EQ(DL_OK, CreateJob(&mixed, "mixed"));
  // A "|" separates the mirrors of one file. The refused https mirror comes first, so each file
  // must fall through to the loopback CDN.
  ASSERT_EQ(DL_OK, AddJobFile(mixed, ("https://127.0.0.1:1/m.bin|" + Url("/m.bin")).c_str(), folder_.c_str()));
  ASSERT_EQ(DL_OK, AddJobFile(mixed, ("https://127.0.0.1:1/n.bin|" + Url("/n.bin")).c_str(), folder_.c_str()));
  ASSERT_EQ(DL_OK, StartJob(mixed, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, mixed));
  EXPECT_EQ(bodies[0], ReadAll(folder_ + "m.bin"));
  EXPECT_EQ(bodies[1], ReadAll(folder_ + "n.bin"));
}

TEST_F(DirectDownload, SpeedAndRemainingTimeOfAResumedJobCountOnlyThisRunsBytes) {
  // Three GiB already on disk (a sparse file), a thousand bytes still to come.
  const int64_t kPresent = 3LL << 30;
  const std::string rest = Body(1000, 'r');
  // 3 << 30 is 3221225472 bytes, beyond the 32-bit range, so every byte count on this path must
  // stay 64-bit.
  const int64_t kWhole = kPresent + static_cast<int64_t>(rest.size());
  CreateDirectoryA(folder_.c_str(), nullptr);
  const std::string path = folder_ + "huge.bin";
  // Moving the file pointer to kPresent and setting the end of file gives a file of that length
  // without writing its bytes. The job must take them as already present.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  LARGE_INTEGER at;
  at.QuadPart = kPresent;
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file));
  CloseHandle(file);

  // The probe reports the whole length, kPresent + 1000. The transfer must then ask from kPresent,
  // and it gets a 206 with only the last 1000 bytes after a pause of 1300 ms.
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kWhole) + "\r\n\r\n"),
                      Peer::Stall()});
  std::string ranged = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(kPresent) + "-" +
                       std::to_string(kWhole - 1) + "/" + std::to_string(kWhole) + "\r\nContent-Length: " +
                       std::to_string(rest.size()) + "\r\n\r\n";
  // The body waits a little over a second, so that the job's clock has moved.
  cdn_.AddConnection({Peer::ReadRequest(), Peer::Send(ranged), Peer::Pause(1300), Peer::Send(rest), Peer::Stall()});
  // One report with one record, 320 bytes.
  agent_.AddConnection({Peer::ReadBytes(ReportSize(1)), Peer::Send(AgentReply()), Peer::Stall()});
  JobHandle job = 0;
  ASSERT_EQ(DL_OK, CreateJob(&job, "resumed"));
  ASSERT_EQ(DL_OK, AddJobFile(job, Url("/huge.bin").c_str(), folder_.c_str()));
  ASSERT_EQ(DL_OK, StartJob(job, 1));
  ASSERT_TRUE(WaitForEvent(EV_JOB_DONE, job));
  JobProgress progress{};
  ASSERT_EQ(DL_OK, GetJobProgress(job, &progress));
  // Bytes done counts the whole file, including the part that was already on disk.
  EXPECT_EQ(kWhole, progress.bytesDone);
  EXPECT_GE(progress.speed, 0);
  // Only the 1000 bytes of this run count towards speed, over a clock of more than a second, so
  // the speed can be at most 1000. Counting the 3 GiB already on disk would exceed that by far.
  EXPECT_LE(progress.speed, static_cast<int32_t>(rest.size())) << "not the bytes that were already there";
  EXPECT_GE(progress.remainingSeconds, 0);
  // Removes the large file so that it does not stay in the temp folder.
  DeleteFileA(path.c_str());
}

}  // namespace
