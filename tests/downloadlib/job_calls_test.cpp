/*
 * Tests the library's handle-based job calls on top of LibraryTest, checking their return codes,
 * the job state they leave behind, and what the test downloaders record. TestDownloaderScope
 * exposes the direct downloader and, when the fixture is built with the engine enabled, the engine
 * downloader. In that mode, started jobs go to the engine until FallBackToDirect removes it and
 * moves running jobs to the direct downloader.
 */
#include <gtest/gtest.h>

#include <io.h>

#include "tests/downloadlib/library_fixture.h"

namespace {

class JobCalls : public LibraryTest {};

TEST_F(JobCalls, UnknownHandlesAreRefusedWithoutEffect) {
  // The second job is started and then removed. While a downloader holds it, removing it also
  // deletes it, so its handle no longer names a job.
  JobHandle real = NewJob({"http://cdn/a.bin"});
  JobHandle gone = NewJob({"http://cdn/b.bin"}, "gone");
  ASSERT_EQ(DL_OK, StartJob(gone, 1));
  ASSERT_EQ(DL_OK, RemoveJob(gone));  // held by a downloader: removed and deleted
  JobProgress p{};
  int len = 0;
  int64_t rem = 0;
  // The three handles are zero, a value never issued, and the deleted job's handle. Every call
  // must fail on each of them.
  for (JobHandle h : {JobHandle(0), JobHandle(real + 1000), gone}) {
    EXPECT_EQ(DL_FAIL, AddJobFile(h, "http://cdn/c.bin", TempFolder("x").c_str())) << h;
    EXPECT_EQ(DL_FAIL, SetJobEngineFlag(h)) << h;
    EXPECT_EQ(DL_FAIL, StartJob(h, 1)) << h;
    EXPECT_EQ(DL_FAIL, StopJob(h, 1)) << h;
    EXPECT_EQ(DL_FAIL, RemoveJob(h)) << h;
    EXPECT_EQ(DL_FAIL, GetJobProgress(h, &p)) << h;
    EXPECT_EQ(DL_FAIL, GetJobStatusLength(h, &len)) << h;
    EXPECT_EQ(DL_FAIL, GetJobRemainingBytes(h, &rem)) << h;
    EXPECT_EQ(DL_FAIL, AnswerResume(h, 1)) << h;
  }
  // Only the start of the job that was later removed reached the downloader; none of the refused
  // calls did.
  EXPECT_EQ(1u, TestDownloaderScope::Direct()->started.size());
}

TEST_F(JobCalls, CreateJobRefusesAVariableThatAlreadyNamesAJob) {
  JobHandle h = 0;
  // Job names are cut to their first 32 characters.
  ASSERT_EQ(DL_OK, CreateJob(&h, "a name that is longer than thirty-two characters"));
  EXPECT_NE(0u, h);
  EXPECT_STREQ("a name that is longer than thirt", Job(h)->Name());
  JobHandle same = h;
  // A variable that already holds a live job handle is refused and left unchanged. Any other value
  // is overwritten with a new handle.
  EXPECT_EQ(DL_FAIL, CreateJob(&same, "again"));
  EXPECT_EQ(h, same);
  JobHandle other = 12345678;  // not a job: overwritten
  EXPECT_EQ(DL_OK, CreateJob(&other, "other"));
  EXPECT_NE(h, other);
}

TEST_F(JobCalls, AddJobFileNamesFoldersAndDuplicates) {
  JobHandle h = 0;
  ASSERT_EQ(DL_OK, CreateJob(&h, "files"));
  std::string folder = TempFolder("nested\\deeper");
  // The folder is passed without its trailing separator and with forward slashes. The job stores
  // it normalized, equal to the backslash form with the trailing separator.
  std::string slashed = folder.substr(0, folder.size() - 1);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  // Surrounding spaces and tabs are trimmed from the URL, and the local name is the last path
  // segment, with its case kept.
  EXPECT_EQ(DL_OK, AddJobFile(h, "  http://cdn/path/Game.EXE \t", slashed.c_str()));
  EXPECT_EQ(0, _access(folder.c_str(), 0)) << "every missing level is created";
  // Names are compared without regard to case, so a second "game.exe" in the same job is refused.
  EXPECT_EQ(DL_FAIL, AddJobFile(h, "http://mirror/other/game.exe", folder.c_str())) << "same name, other case";
  EXPECT_EQ(DL_OK, AddJobFile(h, "noslash.bin", folder.c_str()));
  // A '|'-separated URL list yields one file named "x.bin".
  EXPECT_EQ(DL_OK, AddJobFile(h, "http://a/x.bin|http://b/x.bin", folder.c_str()));

  const std::vector<JobFileEntry>& files = Job(h)->Files();
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ("http://cdn/path/Game.EXE", files[0].urls);
  EXPECT_EQ(folder, files[0].folder);
  EXPECT_EQ("Game.EXE", files[0].fileName);
  // Size stays -1 until a size becomes known.
  EXPECT_EQ(-1, files[0].size);
  EXPECT_STREQ("files", files[0].jobName);
  EXPECT_EQ("noslash.bin", files[1].fileName);
  EXPECT_EQ("x.bin", files[2].fileName);
  EXPECT_EQ(folder, Job(h)->Folder());
}

TEST_F(JobCalls, AddJobFileRefusesLocalNamesThatLeaveTheFolderOrNameADevice) {
  JobHandle h = NewJob({});
  std::string folder = TempFolder("names");
  // Refused names end in a separator, contain a backslash, "..", a drive colon, a control
  // character or '?', are a device name with or without an extension in any case, or end in a dot.
  const char* const refused[] = {
      "http://cdn/dir/",        "http://cdn/a\\..\\b.exe", "http://cdn/c:evil.exe", "http://cdn/..",
      "http://cdn/a\tb",        "http://cdn/CON",           "http://cdn/nul.txt",    "http://cdn/Com1.dat",
      "http://cdn/lpt9",        "http://cdn/name.",         "http://cdn/dots...",    "http://cdn/a?b",
  };
  for (const char* url : refused) EXPECT_EQ(DL_FAIL, AddJobFile(h, url, folder.c_str())) << url;
  EXPECT_EQ(0, Job(h)->FileCount());
  // Accepted names look like these rules but pass them: com10 and console are not device names,
  // and leading or inner dots are allowed.
  const char* const accepted[] = {"http://cdn/com10.bin", "http://cdn/console.exe", "http://cdn/.hidden",
                                  "http://cdn/setup.part1.rar", "http://cdn/a..b"};
  for (const char* url : accepted) EXPECT_EQ(DL_OK, AddJobFile(h, url, folder.c_str())) << url;
}

TEST_F(JobCalls, AddJobFileErrors) {
  JobHandle h = NewJob({});
  std::string folder = TempFolder("errors");
  // A missing URL is rejected before the folder is looked at, and posts no path-denied event.
  EXPECT_EQ(DL_ERR_NO_URL, AddJobFile(h, nullptr, folder.c_str()));
  EXPECT_EQ(DL_ERR_NO_URL, AddJobFile(h, "", folder.c_str()));
  EXPECT_EQ(0, window_.Count(EV_DOWNLOAD_PATH_DENIED));

  EXPECT_EQ(DL_ERR_NO_FOLDER, AddJobFile(h, "http://cdn/a", ""));
  EXPECT_EQ(DL_ERR_NO_FOLDER, AddJobFile(h, "http://cdn/a", nullptr));
  // A level that is a file cannot become a folder.
  std::string blocker = folder + "file";
  // A plain file at one level of the path keeps that level from becoming a folder.
  HANDLE f = CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(f);
  EXPECT_EQ(DL_ERR_NO_FOLDER, AddJobFile(h, "http://cdn/a", (blocker + "\\sub\\").c_str()));
  // Each of the three folder failures posts one path-denied event, with the manager pointer as its
  // parameter.
  ASSERT_TRUE(window_.PumpUntil([&] { return window_.Count(EV_DOWNLOAD_PATH_DENIED) == 3; }, 2000));
  EXPECT_EQ(reinterpret_cast<LPARAM>(Manager()), window_.Events().back().param);
  EXPECT_EQ(0, Job(h)->FileCount());
}

TEST_F(JobCalls, StartStopRemoveFollowTheJobStates) {
  JobHandle empty = NewJob({}, "empty");
  EXPECT_EQ(DL_FAIL, StartJob(empty, 1)) << "no files";

  JobHandle h = NewJob({"http://cdn/a.bin", "http://cdn/b.bin"});
  EXPECT_EQ(DL_FAIL, StopJob(h, 0)) << "never started";
  // An unheld job is removed without being deleted, so its handle stays valid.
  EXPECT_EQ(DL_OK, RemoveJob(h)) << "not held: stays registered";
  ASSERT_NE(nullptr, Job(h));

  EXPECT_EQ(DL_OK, StartJob(h, 0));
  EXPECT_EQ(JOB_RUNNING, Job(h)->State());
  // The second argument to StartJob and StopJob sets HighSpeed.
  EXPECT_EQ(0, Job(h)->HighSpeed());
  // Starting a running job returns DL_ERR_ALREADY_QUEUED, and files cannot be added while it runs.
  EXPECT_EQ(DL_ERR_ALREADY_QUEUED, StartJob(h, 1));
  EXPECT_EQ(DL_FAIL, AddJobFile(h, "http://cdn/c.bin", TempFolder("job").c_str())) << "running";

  EXPECT_EQ(DL_OK, StopJob(h, 1));
  EXPECT_EQ(JOB_IDLE, Job(h)->State());
  EXPECT_EQ(1, Job(h)->HighSpeed());
  TestDownloader* direct = TestDownloaderScope::Direct();
  EXPECT_EQ((std::vector<CJob*>{Job(h)}), direct->stopped);
  // The first stop hands the job back from the downloader, so a second stop has nothing to take.
  EXPECT_EQ(DL_FAIL, StopJob(h, 1)) << "already taken back";

  EXPECT_EQ(DL_OK, StartJob(h, 1));
  // Removing a held job stops it in the downloader before deleting it, which is why the stopped
  // count rises to two.
  EXPECT_EQ(DL_OK, RemoveJob(h));
  EXPECT_EQ(nullptr, Job(h));
  EXPECT_EQ(2u, direct->stopped.size());
}

TEST_F(JobCalls, RefusedStartLeavesNothingHeld) {
  // When the downloader refuses a start, the job stays idle and no downloader holds it.
  TestDownloaderScope::Direct()->startResult = DL_FAIL;
  JobHandle h = NewJob({"http://cdn/a.bin"});
  EXPECT_EQ(DL_FAIL, StartJob(h, 1));
  EXPECT_EQ(JOB_IDLE, Job(h)->State());
  EXPECT_EQ(DL_FAIL, StopJob(h, 1)) << "not held";
  TestDownloaderScope::Direct()->startResult = DL_OK;
  EXPECT_EQ(DL_OK, StartJob(h, 1));
  EXPECT_EQ(2u, TestDownloaderScope::Direct()->started.size());
}

TEST_F(JobCalls, RemainingBytesComeFromTheJobProgress) {
  JobHandle h = NewJob({"http://cdn/a.bin"});
  int64_t remaining = -7;
  // With no total known, the call fails and leaves the output untouched.
  EXPECT_EQ(DL_FAIL, GetJobRemainingBytes(h, &remaining)) << "no total and no size check";
  EXPECT_EQ(-7, remaining);
  {
    // The progress update is made under the library lock.
    cpCLockGuard guard(LibLock());
    JobProgress p{};
    p.totalBytes = 1000;
    p.bytesDone = 300;
    Job(h)->UpdateProgress(p);
  }
  EXPECT_EQ(DL_OK, GetJobRemainingBytes(h, &remaining));
  // Remaining bytes are 1000 - 300 = 700.
  EXPECT_EQ(700, remaining);
}

class EngineJobCalls : public LibraryTest {
 protected:
  EngineJobCalls() : LibraryTest(true) {}
};

// While the engine downloader exists, started jobs and resume answers go to it. An idle job has
// nothing to answer, so AnswerResume returns DL_ERR_NOT_QUEUED.
TEST_F(EngineJobCalls, JobsGoToTheEngineUntilAFallBack) {
  JobHandle first = NewJob({"http://cdn/a.bin"}, "first");
  JobHandle idle = NewJob({"http://cdn/b.bin"}, "idle");
  ASSERT_EQ(DL_OK, StartJob(first, 1));
  TestDownloader* engine = TestDownloaderScope::Engine();
  TestDownloader* direct = TestDownloaderScope::Direct();
  EXPECT_EQ(1u, engine->started.size());
  EXPECT_EQ(DL_OK, AnswerResume(first, 1));
  EXPECT_EQ(std::vector<int>{1}, engine->answers);
  EXPECT_EQ(DL_ERR_NOT_QUEUED, AnswerResume(idle, 1));

  // After fallback the engine downloader is gone, the running job restarts on the direct
  // downloader, and later starts and answers go there too.
  Manager()->FallBackToDirect();
  EXPECT_EQ(nullptr, TestDownloaderScope::Engine());
  EXPECT_EQ((std::vector<CJob*>{Job(first)}), direct->started) << "running jobs move, idle ones do not";
  EXPECT_EQ(DL_OK, StartJob(idle, 1));
  EXPECT_EQ(2u, direct->started.size());
  EXPECT_EQ(DL_OK, AnswerResume(idle, 0));
  EXPECT_EQ(std::vector<int>{0}, direct->answers);
}

TEST_F(EngineJobCalls, MoveJobToDirectTakesOnlyRegisteredJobs) {
  JobHandle h = NewJob({"http://cdn/a.bin"});
  Manager()->MoveJobToDirect(Job(h));
  // This job was never registered with the manager, so the move ignores it.
  CJob stranger(999999, "stranger", nullptr);
  Manager()->MoveJobToDirect(&stranger);
  EXPECT_EQ((std::vector<CJob*>{Job(h)}), TestDownloaderScope::Direct()->started);
}

}  // namespace
