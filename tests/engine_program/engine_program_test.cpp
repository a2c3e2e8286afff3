// The engine program itself, run under Wine against web servers on 127.0.0.1 and driven
// over its real protocol: what it fetches, how it reports, and how it copes with faulty
// servers, a full disk, a cancel, a kill in the middle of a file and a hostile client.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/journal_file.h"
#include "netcore/engine_peer_messages.h"
#include "tests/engine_program/engine_harness.h"
#include "tests/support/file_site.h"
#include "tests/transfer/test_files.h"

namespace {

// Upper bound in milliseconds for each wait in these tests: on an event, a connection, a closed
// socket or a process exit.
constexpr unsigned kWaitMs = 20000;
// Every job in every test carries this client id. The engine hands it back in error and
// resume-query messages, as the tests check, and sets its own engineJobId beside it.
constexpr uint32_t kJobId = 4242;
constexpr uint32_t kHighSpeed = 2;
constexpr uint32_t kNormal = 1;
// The size sent when the client does not know it. The engine then learns the size itself with the
// one-byte request "bytes=0-0" that the range checks below count.
constexpr int64_t kUnknown = -1;

// Small segments and short waits, so that small files show every behaviour quickly.
const std::vector<std::string> kTestOptions = {"--min-segment=65536", "--connections=4", "--retry-pause-ms=100",
                                               "--stall-ms=1500",     "--connect-ms=1000", "--network-bad-ms=400",
                                               "--tries=2"};

// One file of a job, with the strings its wire record points into.
struct JobEntry {
  // SendJob builds records that hold only the c_str pointers of these strings, so an entry must
  // stay alive and unchanged until the job is sent.
  std::string folder;
  std::string name;
  std::string urls;
  // A size given here comes back in the accepted totalBytes. In the first test small.bin adds its
  // 1000 bytes this way, without a size request of its own.
  int64_t size = kUnknown;
};

// The engine program started on the port. Wine has been seen to refuse a new process now
// and then while both cores were busy: each refusal is told, and the start tried again
// a few times before the test fails on it.
std::unique_ptr<EngineProcess> StartedEngine(uint16_t port, const std::vector<std::string>& options) {
  auto engine = std::make_unique<EngineProcess>(port, options);
  // After the first attempt come at most two more, three in all. Each reassignment destroys the
  // failed process object before the next one is built on the same port.
  for (int attempt = 1; attempt < 3 && !engine->Started(); ++attempt) {
    std::fprintf(stderr, "the engine did not start (error %lu): once more\n", engine->StartError());
    Sleep(1000);
    engine = std::make_unique<EngineProcess>(port, options);
  }
  // The result may still be unstarted. Callers assert Started afterwards, so the failure is
  // reported with its error code.
  return engine;
}

class EngineProgramTest : public ::testing::Test {
 protected:
  // Extra options are appended after kTestOptions. NoMirrorAnswering passes "--tries=200" this
  // way, and the rate test passes "--normal-rate".
  void StartEngine(std::vector<std::string> extra = {}) {
    // The same helper supplies the dead mirror URLs in other tests. Here its port is handed to the
    // engine to listen on.
    port_ = RefusingPort();
    std::vector<std::string> options = kTestOptions;
    options.insert(options.end(), extra.begin(), extra.end());
    engine_ = StartedEngine(port_, options);
    // Never null, so that a test going on after a failed start fails instead of crashing.
    client_ = std::make_unique<EngineClient>();
    // An ASSERT inside a void helper only leaves the helper. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE, or check HasFatalFailure as CancelMidway does, so that the test
    // stops too.
    ASSERT_TRUE(engine_->Started()) << "the engine did not start: error " << engine_->StartError();
    ASSERT_TRUE(client_->Connect(port_, kWaitMs));
  }

  // The engine killed and started again on the same port, with a new client.
  void RestartEngine() {
    // The client goes first, then the engine. folder_ keeps the partial file and its journal, and
    // port_ is reused, so the new engine finds both where the old one left them.
    client_.reset();
    engine_.reset();
    // Only kTestOptions is passed: extra options given to StartEngine are not carried over to the
    // restarted engine.
    engine_ = StartedEngine(port_, kTestOptions);
    client_ = std::make_unique<EngineClient>();
    ASSERT_TRUE(engine_->Started()) << "the engine did not start: error " << engine_->StartError();
    ASSERT_TRUE(client_->Connect(port_, kWaitMs));
  }

  JobEntry Entry(const std::string& name, const std::string& urls, int64_t size = kUnknown) {
    // Every entry lands in the test's own temporary folder, which is where ReadLocal and the
    // PathExists checks look.
    return {folder_.Path(), name, urls, size};
  }

  void SendJob(const std::vector<JobEntry>& entries, uint32_t mode = kHighSpeed) {
    std::vector<nwEngineFile> files;
    for (const JobEntry& e : entries)
      files.push_back({{0, 0}, e.size, e.folder.c_str(), e.name.c_str(), e.urls.c_str()});
    // Every job uses kJobId, so two jobs in one test are told apart only by the engineJobId the
    // engine assigns.
    client_->SendJob(kJobId, mode, files);
  }

  // EXPECT rather than ASSERT: a missing or undecodable event leaves the value-initialised struct,
  // all zeros, and the test goes on to report its other failures.
  nwEngineJobAccepted WaitAccepted() {
    EngineEvent e{};
    nwEngineJobAccepted accepted{};
    EXPECT_TRUE(client_->WaitFor(ENGINE_JOB_ACCEPTED, kWaitMs, &e));
    EXPECT_TRUE(nwDecodeJobAccepted(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &accepted));
    return accepted;
  }

  // The same pattern as WaitAccepted. A missing finish yields a zeroed struct whose failed count
  // of 0 could pass a check, but the EXPECT above has already failed the test.
  nwEngineJobFinished WaitFinished() {
    EngineEvent e{};
    nwEngineJobFinished finished{};
    EXPECT_TRUE(client_->WaitFor(ENGINE_JOB_FINISHED, kWaitMs, &e)) << "no finish";
    EXPECT_TRUE(nwDecodeJobFinished(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &finished));
    return finished;
  }

  // Decodes every progress event received so far and returns the last one. If none has come, the
  // result is all zeros.
  nwEngineJobProgress LastProgress() {
    nwEngineJobProgress progress{};
    for (const EngineEvent& e : client_->Received()) {
      if (e.command != ENGINE_PROGRESS) continue;
      EXPECT_TRUE(nwDecodeJobProgress(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &progress));
    }
    return progress;
  }

  // Paths are returned in arrival order, so callers sort them before comparing. Unlike
  // LastProgress, a record that fails to decode is skipped silently.
  std::vector<std::string> CompletedPaths() {
    std::vector<std::string> paths;
    for (const EngineEvent& e : client_->Received()) {
      nwEngineFileCompleted completed;
      if (e.command == ENGINE_FILE_COMPLETED &&
          nwDecodeFileCompleted(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &completed))
        paths.push_back(completed.localPath);
    }
    return paths;
  }

  nwEngineJobFinished CancelMidway(FileSite& site, const SiteFile& file);

  // A missing file reads as "", the same as an empty file. Tests that need to tell the two apart
  // also check PathExists.
  std::string ReadLocal(const std::string& name) { return PathExists(folder_.Path() + name) ? FileText(folder_.Path() + name) : ""; }

  // Members are destroyed in reverse order. client_ and engine_ therefore go before folder_ and
  // winsock_, so no socket or process outlives Winsock or the folder.
  WinsockScope winsock_;
  TempFolder folder_;
  uint16_t port_ = 0;
  std::unique_ptr<EngineProcess> engine_;
  std::unique_ptr<EngineClient> client_;
};

// Counts the requests that sent exactly this Range header value.
size_t Count(const std::vector<std::string>& ranges, const std::string& value) {
  return std::count(ranges.begin(), ranges.end(), value);
}

TEST_F(EngineProgramTest, LargeFilesComeInSegmentsAndEveryFileArrivesByteForByte) {
  FileSite site;
  // Different seeds give different content, so a file written from the wrong source would fail the
  // comparison.
  std::string big = RandomBytes(1 << 20, 1), small = RandomBytes(1000, 2);
  site.Put("/big.bin", {big});
  site.Put("/small.bin", {small});
  // A zero-length body: it must still produce a file and a completion event.
  site.Put("/empty.bin", {""});
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  SendJob({Entry("big.bin", site.Url("/big.bin")), Entry("small.bin", site.Url("/small.bin"), 1000),
           Entry("empty.bin", site.Url("/empty.bin"))});

  nwEngineJobAccepted accepted = WaitAccepted();
  EXPECT_EQ(kJobId, accepted.jobId);
  EXPECT_EQ(3u, accepted.fileCount);
  // Worked: big.bin's learned 1048576 bytes, plus small.bin's given 1000, plus empty.bin's 0,
  // gives 1049576.
  EXPECT_EQ((1 << 20) + 1000, accepted.totalBytes);
  nwEngineJobFinished finished = WaitFinished();
  EXPECT_EQ(accepted.engineJobId, finished.engineJobId);
  EXPECT_EQ(3u, finished.filesCompleted);
  EXPECT_EQ(0u, finished.failed);

  EXPECT_TRUE(big == ReadLocal("big.bin"));
  EXPECT_EQ(small, ReadLocal("small.bin"));
  EXPECT_TRUE(PathExists(folder_.Path() + "empty.bin"));
  EXPECT_EQ("", ReadLocal("empty.bin"));
  std::vector<std::string> done = CompletedPaths();
  std::sort(done.begin(), done.end());
  EXPECT_EQ((std::vector<std::string>{folder_.Path() + "big.bin", folder_.Path() + "empty.bin", folder_.Path() + "small.bin"}),
            done);
  for (const char* name : {"big.bin", "small.bin", "empty.bin"})
    EXPECT_FALSE(PathExists(folder_.Path() + name + ".qztj")) << "a completed file leaves no journal";

  std::vector<std::string> ranges = site.Ranges("/big.bin");
  EXPECT_EQ(1u, Count(ranges, "bytes=0-0")) << "the size is learned with one byte";
  // Worked: 1048576 bytes with "--connections=4" and "--min-segment=65536" split into four
  // segments of 262144 each, well above the minimum. Those four plus the size request make five.
  EXPECT_EQ(5u, ranges.size()) << "four segments over four connections";
  nwEngineJobProgress last = LastProgress();
  EXPECT_EQ(accepted.engineJobId, last.engineJobId);
  // The final report must account for every byte of the job: both sizes summed, plus the empty
  // file.
  EXPECT_EQ(accepted.totalBytes, last.bytesDone);
  EXPECT_EQ(3u, last.fileCount);
}

TEST_F(EngineProgramTest, MirrorsShareTheSegmentsAndARefusingOneIsPassedOver) {
  FileSite a, b;
  std::string content = RandomBytes(1 << 20, 3);
  a.Put("/f.bin", {content});
  b.Put("/f.bin", {content});
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  // A mirror nobody answers on, placed first in the '|'-separated list so that it is tried and
  // must be skipped.
  std::string refusing = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/f.bin";
  SendJob({Entry("f.bin", refusing + "|" + a.Url("/f.bin") + "|" + b.Url("/f.bin"))});
  nwEngineJobFinished finished = WaitFinished();
  EXPECT_EQ(0u, finished.failed);
  EXPECT_TRUE(content == ReadLocal("f.bin"));
  // The two live mirrors must between them have served at least three of the requests.
  EXPECT_GE(a.Ranges("/f.bin").size(), 2u);
  EXPECT_GE(b.Ranges("/f.bin").size(), 1u) << "segments spread over the mirrors";
}

TEST_F(EngineProgramTest, ARedirectIsFollowed) {
  FileSite site;
  std::string content = RandomBytes(5000, 4);
  site.Put("/new.bin", {content});
  SiteFile moved;
  // old.bin has no content of its own, only a redirect to new.bin on the same site.
  moved.redirectTo = site.Url("/new.bin");
  site.Put("/old.bin", moved);
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  SendJob({Entry("f.bin", site.Url("/old.bin"))});
  EXPECT_EQ(0u, WaitFinished().failed);
  EXPECT_EQ(content, ReadLocal("f.bin"));
}

TEST_F(EngineProgramTest, AServerIgnoringRangesGetsOneConnectionFromTheStart) {
  FileSite site;
  SiteFile file{RandomBytes(1 << 20, 5)};
  file.ignoreRanges = true;
  site.Put("/f.bin", file);
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  SendJob({Entry("f.bin", site.Url("/f.bin"))});
  EXPECT_EQ(0u, WaitFinished().failed);
  EXPECT_TRUE(file.content == ReadLocal("f.bin"));
  // Even though the file is 1 MiB, far above the 65536 minimum, no segment requests follow once
  // ranges are ignored.
  EXPECT_EQ(2u, site.Ranges("/f.bin").size()) << "the size, then the whole file once";
}

TEST_F(EngineProgramTest, ABodyCutShortOrStalledGoesOnFromWhereItStopped) {
  FileSite site;
  std::string cut = RandomBytes(100000, 6), stalled = RandomBytes(100000, 7);
  site.Put("/cut.bin", {cut});
  site.Put("/stalled.bin", {stalled});
  // The next response for cut.bin ends after 30000 bytes, and the next one for stalled.bin stops
  // sending after 40000. Later requests are served whole.
  site.CutNext("/cut.bin", 30000);
  site.StallNext("/stalled.bin", 40000);
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  SendJob({Entry("cut.bin", site.Url("/cut.bin")), Entry("stalled.bin", site.Url("/stalled.bin"))});
  EXPECT_EQ(0u, WaitFinished().failed);
  EXPECT_TRUE(cut == ReadLocal("cut.bin"));
  EXPECT_TRUE(stalled == ReadLocal("stalled.bin"));
  // Worked: 100000 bytes cannot form two segments of 65536, so the first body asks for 0-99999 in
  // one piece. Range header ends are inclusive. The second request resumes at byte 30000, where
  // the cut fell.
  EXPECT_EQ((std::vector<std::string>{"bytes=0-0", "bytes=0-99999", "bytes=30000-99999"}), site.Ranges("/cut.bin"));
  // The stall is noticed after "--stall-ms=1500", and the transfer resumes at byte 40000 instead
  // of starting over.
  EXPECT_EQ((std::vector<std::string>{"bytes=0-0", "bytes=0-99999", "bytes=40000-99999"}), site.Ranges("/stalled.bin"));
}

TEST_F(EngineProgramTest, AFileChangedOnTheServerMidwayIsFetchedAgainWhole) {
  FileSite site;
  std::string before = RandomBytes(1 << 20, 8), after = RandomBytes(300000, 9);
  site.Put("/f.bin", {before});
  site.StallNext("/f.bin", 1000, 4);  // every segment stops after 1000 bytes
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  SendJob({Entry("f.bin", site.Url("/f.bin"))});
  // Waiting for a first progress report ensures that segments are underway before the file is
  // swapped.
  ASSERT_TRUE(client_->WaitFor(ENGINE_PROGRESS, kWaitMs));
  site.Put("/f.bin", {after});  // segments past its end now meet 416, the others a new size
  EXPECT_EQ(0u, WaitFinished().failed);
  EXPECT_TRUE(after == ReadLocal("f.bin"));
  std::vector<std::string> ranges = site.Ranges("/f.bin");
  // A second size request shows that the engine started over rather than mixing bytes of the two
  // files.
  EXPECT_EQ(2u, Count(ranges, "bytes=0-0")) << "the size learned again";
}

TEST_F(EngineProgramTest, MirrorsThatAllRefuseFailTheJob) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  std::string refusing = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/f.bin";
  // Both mirrors are dead. With "--tries=2" from kTestOptions the job gives up instead of retrying
  // without end.
  SendJob({Entry("f.bin", refusing + "|" + refusing)});
  nwEngineJobAccepted accepted = WaitAccepted();
  // With no size learned and none given, the job's total is 0.
  EXPECT_EQ(0, accepted.totalBytes) << "no size learned";
  nwEngineJobFinished finished = WaitFinished();
  EXPECT_EQ(0u, finished.filesCompleted);
  EXPECT_EQ(1u, finished.failed);
  // A failed file leaves nothing at its path.
  EXPECT_FALSE(PathExists(folder_.Path() + "f.bin"));
}

TEST_F(EngineProgramTest, NoMirrorAnsweringIsReportedAndSoIsTheFirstAnswerAfter) {
  // The port is chosen before the engine starts, but no server listens on it until the network-bad
  // report has come.
  uint16_t late = RefusingPort();
  // "--tries=200" with "--retry-pause-ms=100" keeps the engine retrying long enough for the server
  // to appear.
  ASSERT_NO_FATAL_FAILURE(StartEngine({"--tries=200"}));
  SendJob({Entry("f.bin", "http://127.0.0.1:" + std::to_string(late) + "/f.bin")});
  // Expected once no mirror has answered for "--network-bad-ms=400".
  ASSERT_TRUE(client_->WaitFor(ENGINE_NETWORK_BAD, kWaitMs));
  // The server opens on the very port the job's URL names.
  FileSite site(late);
  std::string content = RandomBytes(2000, 10);
  site.Put("/f.bin", {content});
  EXPECT_TRUE(client_->WaitFor(ENGINE_NETWORK_RESTORED, kWaitMs));
  EXPECT_EQ(0u, WaitFinished().failed);
  EXPECT_EQ(content, ReadLocal("f.bin"));
}

// Wine shows the Unix file system as drive Z:, and /dev/full refuses every write with
// "disk full": a real failing disk without filling one.
TEST_F(EngineProgramTest, AFullDiskIsNoticedAndTheJobGivenUp) {
  FileSite site;
  site.Put("/f.bin", {RandomBytes(100000, 11)});
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  std::string urls = site.Url("/f.bin");
  // Folder "Z:\dev\" and name "full" make the path Z:\dev\full, which Wine maps to /dev/full.
  JobEntry full{"Z:\\dev\\", "full", urls, kUnknown};
  SendJob({full});
  EngineEvent e{};
  ASSERT_TRUE(client_->WaitFor(ENGINE_NOTICE, kWaitMs, &e));
  nwEngineJobNotice notice{};
  ASSERT_TRUE(nwDecodeJobNotice(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &notice));
  // Flag 1, the same flag the free-space test reads from the raw payload.
  EXPECT_EQ(1, notice.flag);
  EXPECT_TRUE(client_->WaitFor(ENGINE_JOB_ERROR, kWaitMs));
  EXPECT_TRUE(CompletedPaths().empty());
}

TEST_F(EngineProgramTest, TooLittleFreeSpaceIsToldBeforeAnythingIsWritten) {
  FileSite site;
  SiteFile huge{RandomBytes(1000, 12)};
  // The server announces 2^50 bytes while its body is only 1000, a size no test disk can hold.
  huge.claimedSize = 1ULL << 50;
  site.Put("/huge.bin", huge);
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  SendJob({Entry("huge.bin", site.Url("/huge.bin"))});
  // The accepted report carries the announced size, so the space check works from that figure.
  EXPECT_EQ(1LL << 50, WaitAccepted().totalBytes);
  EngineEvent e{};
  ASSERT_TRUE(client_->WaitFor(ENGINE_NOTICE, kWaitMs, &e));
  // Reads the flag straight from payload byte 8 instead of decoding the notice.
  EXPECT_EQ(1, e.payload[8]) << "flag 1: disk space";
  ASSERT_TRUE(client_->WaitFor(ENGINE_JOB_ERROR, kWaitMs, &e));
  nwEngineJobError error;
  ASSERT_TRUE(nwDecodeJobError(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &error));
  EXPECT_EQ(kJobId, error.jobId);
  EXPECT_FALSE(PathExists(folder_.Path() + "huge.bin"));
  // The single request is the size query: the job ends before any data range is asked for.
  EXPECT_EQ(1u, site.Ranges("/huge.bin").size()) << "only the size was asked for";
}

// A body that comes slowly, so that a job is still running when the test acts.
SiteFile SlowFile(size_t size, unsigned seed) {
  SiteFile file{RandomBytes(size, seed)};
  // 8192 bytes per piece with a 100 ms pause between pieces keeps each response near 81920 bytes a
  // second. A 2 MiB file then takes seconds, leaving time to cancel or kill.
  file.piece = 8192;
  file.pauseMs = 100;
  return file;
}

// Every range a journal claims holds the server's bytes.
void ExpectJournalTrue(const std::string& path, const std::string& content) {
  ResumeJournal journal;
  // The journal sits at JournalPathFor(path), beside the partial file.
  ASSERT_TRUE(ReadJournalFile(JournalPathFor(path), &journal));
  EXPECT_EQ(static_cast<int64_t>(content.size()), journal.size);
  // Covered must be above zero and below the size: some bytes, but not the whole file.
  EXPECT_GT(journal.done.Covered(), 0);
  EXPECT_LT(journal.done.Covered(), journal.size);
  std::string onDisk = FileText(path);
  for (const ByteRange& r : journal.done.Ranges()) {
    // Ends are exclusive, so a range may end exactly at the file's length but not beyond it.
    ASSERT_LE(r.end, static_cast<int64_t>(onDisk.size()));
    // Each claimed range must hold the server's bytes at the same offsets in the local file.
    EXPECT_TRUE(onDisk.compare(r.start, r.Length(), content, r.start, r.Length()) == 0) << r.start << "-" << r.end;
  }
}

// Serves the file slowly, starts a job of it, lets two progress reports come (the
// journal is written by then) and cancels the job; the job's finish.
nwEngineJobFinished EngineProgramTest::CancelMidway(FileSite& site, const SiteFile& file) {
  site.Put("/f.bin", file);
  // Not wrapped in ASSERT_NO_FATAL_FAILURE because this function returns a value. HasFatalFailure
  // on the next line stops it instead, and callers check it again.
  StartEngine();
  if (HasFatalFailure()) return {};
  SendJob({Entry("f.bin", site.Url("/f.bin"))});
  nwEngineJobAccepted accepted = WaitAccepted();
  // Two progress reports give the engine time to write the journal before the cancel.
  EXPECT_TRUE(client_->WaitFor(ENGINE_PROGRESS, kWaitMs));
  EXPECT_TRUE(client_->WaitFor(ENGINE_PROGRESS, kWaitMs));
  // The cancel names both the client's id and the engine's own id for the job.
  client_->SendMessage(ENGINE_CANCEL, nwEncodeCancel(kJobId, accepted.engineJobId));
  return WaitFinished();
}

TEST_F(EngineProgramTest, CancelStopsTheTransfersAtOnceAndKeepsWhatCame) {
  FileSite site;
  SiteFile file = SlowFile(2 << 20, 13);
  nwEngineJobFinished finished = CancelMidway(site, file);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(0u, finished.filesCompleted);
  EXPECT_TRUE(CompletedPaths().empty());
  // The request count is taken after the finish. Half a second later it must be unchanged.
  size_t requests = site.Ranges("/f.bin").size();
  ExpectJournalTrue(folder_.Path() + "f.bin", file.content);
  Sleep(500);
  EXPECT_EQ(requests, site.Ranges("/f.bin").size()) << "nothing asked for after the cancel";
}

TEST_F(EngineProgramTest, AJobAfterACancelledOneAsksBeforeItResumesTheData) {
  FileSite site;
  SiteFile file = SlowFile(2 << 20, 17);
  // The finish is ignored here. Only the journal the cancel left behind matters.
  CancelMidway(site, file);
  ASSERT_FALSE(HasFatalFailure());
  ExpectJournalTrue(folder_.Path() + "f.bin", file.content);

  // The same engine, a new job for the same file: as after a launcher that was started again.
  SendJob({Entry("f.bin", site.Url("/f.bin"))});
  nwEngineJobAccepted second = WaitAccepted();
  ASSERT_TRUE(client_->WaitFor(ENGINE_RESUME_QUERY, kWaitMs)) << "the data of the cancelled job is the player's to keep";
  // Answer 1 is the value that JournalHonoured sends to keep the journal, so the data already
  // fetched is used.
  client_->SendMessage(ENGINE_RESUME_ANSWER, nwEncodeResumeAnswer(second.engineJobId, kJobId, 1, 1));
  EXPECT_EQ(0u, WaitFinished().failed);
  EXPECT_TRUE(file.content == ReadLocal("f.bin"));
}

// Kills the engine in the middle of a file, then hands the same job to a new engine
// whose server holds `next`; answers the resume question with `answer` when it comes.
struct ResumeCase {
  // The case's name, which the instantiation below turns into the test name's suffix.
  const char* what;
  bool changed;  // the server's file is another one by then
  int answer;    // -1: no question expected
  bool resumed;  // fewer bytes than the whole file fetched again
};

class EngineResumeTest : public EngineProgramTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(EngineResumeTest, AfterAKillInTheMiddleOfAFile) {
  const ResumeCase& c = GetParam();
  FileSite site;
  SiteFile first = SlowFile(2 << 20, 14);
  first.etag = "\"v1\"";
  site.Put("/f.bin", first);
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  SendJob({Entry("f.bin", site.Url("/f.bin"))});
  nwEngineJobProgress progress{};
  // Reads progress until at least 300000 bytes are done, giving up after 40 reports.
  for (int i = 0; i < 40 && progress.bytesDone < 300000; ++i) {
    EngineEvent e{};
    ASSERT_TRUE(client_->WaitFor(ENGINE_PROGRESS, kWaitMs, &e));
    nwDecodeJobProgress(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &progress);
  }
  ASSERT_TRUE(client_->WaitFor(ENGINE_PROGRESS, kWaitMs)) << "one more flush of the journal";
  // A hard kill: the engine gets no chance to close the file or tidy up its journal.
  engine_->Kill();
  ExpectJournalTrue(folder_.Path() + "f.bin", first.content);

  // A changed file has the same length but other bytes and a new ETag, so only the validators show
  // the difference.
  SiteFile next{c.changed ? RandomBytes(2 << 20, 15) : first.content};
  next.etag = c.changed ? "\"v2\"" : "\"v1\"";
  site.Put("/f.bin", next);
  // The bytes already served are recorded before the restart, so fetchedAgain counts only what the
  // new engine asks for.
  size_t sentBefore = site.BodyBytesSent("/f.bin");
  ASSERT_NO_FATAL_FAILURE(RestartEngine());
  SendJob({Entry("f.bin", site.Url("/f.bin"))});
  nwEngineJobAccepted accepted = WaitAccepted();
  // With answer -1 the case expects no question. The ETag change alone must make the engine start
  // over.
  if (c.answer >= 0) {
    EngineEvent e{};
    ASSERT_TRUE(client_->WaitFor(ENGINE_RESUME_QUERY, kWaitMs, &e));
    uint32_t asked = 0;
    ASSERT_TRUE(nwDecodeResumeQuery(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &asked));
    EXPECT_EQ(kJobId, asked);
    client_->SendMessage(ENGINE_RESUME_ANSWER,
                         nwEncodeResumeAnswer(accepted.engineJobId, kJobId, static_cast<uint8_t>(c.answer), 1));
  }
  nwEngineJobFinished finished = WaitFinished();
  EXPECT_EQ(0u, finished.failed);
  EXPECT_TRUE(next.content == ReadLocal("f.bin"));
  EXPECT_FALSE(PathExists(folder_.Path() + "f.bin.qztj"));
  size_t fetchedAgain = site.BodyBytesSent("/f.bin") - sentBefore;
  // Worked: a resumed transfer must fetch fewer than 2097152 − 200000 = 1897152 bytes. At least
  // 300000 bytes were on disk before the kill.
  if (c.resumed)
    EXPECT_LT(fetchedAgain, next.content.size() - 200000);
  else
    EXPECT_GE(fetchedAgain, next.content.size());
  bool asked = false;
  for (const EngineEvent& e : client_->Received()) asked = asked || e.command == ENGINE_RESUME_QUERY;
  // The question must come in exactly the cases that answer one. A journal whose ETag no longer
  // matches brings no question.
  EXPECT_EQ(c.answer >= 0, asked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineResumeTest,
    ::testing::Values(ResumeCase{"JournalHonoured", false, 1, true}, ResumeCase{"StartOverAnswered", false, 0, false},
                      ResumeCase{"ServerFileChanged", true, -1, false}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.what); });

TEST_F(EngineProgramTest, NormalModeUsesOneConnectionAtItsRate) {
  FileSite site;
  std::string content = RandomBytes(200000, 16);
  site.Put("/f.bin", {content});
  // "--normal-rate=65536" caps the normal-mode transfer at 65536 bytes a second.
  ASSERT_NO_FATAL_FAILURE(StartEngine({"--normal-rate=65536"}));
  auto start = std::chrono::steady_clock::now();
  SendJob({Entry("f.bin", site.Url("/f.bin"))}, kNormal);
  EXPECT_EQ(0u, WaitFinished().failed);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(content == ReadLocal("f.bin"));
  // One data request for the whole file, with no segments despite its 200000 bytes.
  EXPECT_EQ((std::vector<std::string>{"bytes=0-0", "bytes=0-199999"}), site.Ranges("/f.bin"));
  // Worked: 200000 / 65536 ≈ 3.05 seconds at the full rate, so 2.0 is a lower bound that any real
  // run must reach.
  EXPECT_GE(seconds, 2.0) << "200000 bytes at 65536 a second cannot take less";
}

TEST_F(EngineProgramTest, HostileListsAreRefusedAndNothingIsWritten) {
  FileSite site;
  site.Put("/f.bin", {"data"});
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  std::string url = site.Url("/f.bin");
  struct Case {
    const char* what;
    JobEntry entry;
  } cases[] = {
      {"a name with a parent step", {folder_.Path(), "..\\escape.bin", url}},
      {"a name with a slash", {folder_.Path(), "a/b.bin", url}},
      {"a relative folder", {"relative\\dir\\", "f.bin", url}},
      {"a folder stepping up", {folder_.Path() + "..\\", "f.bin", url}},
      {"an URL of another scheme", {folder_.Path(), "f.bin", "ftp://127.0.0.1/f.bin"}},
  };
  // Each hostile list must be answered with a job error that carries the client's id.
  for (const Case& c : cases) {
    SendJob({c.entry});
    EngineEvent e{};
    ASSERT_TRUE(client_->WaitFor(ENGINE_JOB_ERROR, kWaitMs, &e)) << c.what;
    nwEngineJobError error;
    ASSERT_TRUE(nwDecodeJobError(e.payload.data(), static_cast<uint32_t>(e.payload.size()), &error));
    EXPECT_EQ(kJobId, error.jobId) << c.what;
  }
  // On Windows "f.bin" and "F.BIN" name one file, so the list is refused as a whole.
  SendJob({Entry("f.bin", url), Entry("F.BIN", url)});
  EXPECT_TRUE(client_->WaitFor(ENGINE_JOB_ERROR, kWaitMs)) << "two files on one path";
  // No hostile list may create a file or send a request, and no job may be accepted.
  EXPECT_TRUE(ListFiles(folder_.Path()).empty());
  EXPECT_TRUE(site.Ranges("/f.bin").empty());
  EXPECT_FALSE(client_->WaitFor(ENGINE_JOB_ACCEPTED, 200));
}

TEST_F(EngineProgramTest, AnOversizedMessageEndsThatClientButTheEngineServesTheNext) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  // Raw bytes sent past the client's encoder, announcing a payload far larger than the engine will
  // take.
  std::vector<uint8_t> header(14, 0);
  header[0] = 0x00, header[1] = 0x01, header[2] = ENGINE_JOB_MODE;
  header[13] = 0x7F;  // a payload of about two gigabytes announced
  client_->SendBytes(header);
  // The engine drops this connection rather than waiting for the payload.
  EXPECT_TRUE(client_->WaitClosed(kWaitMs));
  FileSite site;
  site.Put("/f.bin", {"fine"});
  // A new client on the same port must be served normally afterwards.
  client_ = std::make_unique<EngineClient>();
  ASSERT_TRUE(client_->Connect(port_, kWaitMs));
  SendJob({Entry("f.bin", site.Url("/f.bin"))});
  EXPECT_EQ(0u, WaitFinished().failed);
  EXPECT_EQ("fine", ReadLocal("f.bin"));
}

TEST_F(EngineProgramTest, OneClientAtATimeAndOneEngineAtATime) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  EngineClient second;
  ASSERT_TRUE(second.Connect(port_, kWaitMs));
  // The first client stays connected while the second is refused.
  EXPECT_TRUE(second.WaitClosed(kWaitMs)) << "a second client is closed at once";
  // A second engine process on the port the first one already holds.
  EngineProcess copy(port_, kTestOptions);
  DWORD code = 0;
  ASSERT_TRUE(copy.WaitExit(kWaitMs, &code)) << "a second engine ends by itself";
  // Exit code 1 for a second engine, unlike the 0 of an idle exit.
  EXPECT_EQ(1u, code);
  FileSite site;
  site.Put("/f.bin", {"still"});
  SendJob({Entry("f.bin", site.Url("/f.bin"))});
  EXPECT_EQ(0u, WaitFinished().failed) << "the first client is still served";
  // The refusal of the second client is written to the engine's log in its own folder.
  std::string log = FileText(EngineFolder() + "QZTDownloadV32.log");
  EXPECT_NE(std::string::npos, log.find("a second client refused"));
}

TEST_F(EngineProgramTest, WithNoClientAndNoJobTheEngineEndsByItself) {
  ASSERT_NO_FATAL_FAILURE(StartEngine({"--idle-exit-ms=500"}));
  // Without a client and with no job, "--idle-exit-ms=500" lets the engine end by itself.
  client_->Close();
  // Starts at 99 so that an unchanged value cannot pass as exit code 0.
  DWORD code = 99;
  EXPECT_TRUE(engine_->WaitExit(kWaitMs, &code));
  EXPECT_EQ(0u, code);
}

}  // namespace
