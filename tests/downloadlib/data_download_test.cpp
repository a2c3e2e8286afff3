/*
 * Runs the library's single-buffer download and file-check calls against local scripted servers
 * and checks the events its window receives. Each server follows a script per connection: read the
 * request, send bytes, then pause, stall with the connection open, or close it. A stall means
 * completion can rest only on Content-Length.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/downloadlib/library_fixture.h"
#include "tests/support/scripted_server.h"

namespace {

std::string Answer(const std::string& status, const std::string& body, bool withLength = true) {
  std::string head = "HTTP/1.1 " + status + "\r\n";
  if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return head + "\r\n" + body;
}

class DataDownload : public LibraryTest {
 protected:
  std::string Url(const ScriptedServer& s, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(s.Port()) + path;
  }
  bool WaitFor(WPARAM code) {
    // Pumps the window's messages for at most 8000 ms until at least one event with this code has
    // arrived.
    return window_.PumpUntil([&] { return window_.Count(code) > 0; }, 8000);
  }
  std::string Downloaded() {
    DataBuffer data{nullptr, 0};
    if (GetDownloadedData(&data) != DL_OK) return "<none>";
    // The test takes ownership of the returned buffer and frees it with delete[].
    std::unique_ptr<unsigned char[]> owned(data.bytes);
    return std::string(reinterpret_cast<char*>(data.bytes), static_cast<size_t>(data.size));
  }
};

TEST_F(DataDownload, BodyInPiecesArrivesWhole) {
  ScriptedServer server;
  std::string body(100000, 'd');
  body[0] = 'F';
  body.back() = 'L';
  // The 100000-byte body, with distinct first and last bytes, arrives in pieces and the connection
  // then stalls, so the download must end on Content-Length.
  server.AddConnection({Peer::ReadRequest(), Peer::Send(Answer("200 OK", body), 7000, 10), Peer::Stall()});
  EXPECT_EQ("<none>", Downloaded());
  ASSERT_EQ(DL_OK, DownloadData(Url(server, "/QNOnline/kr/Live/FullClient/filelist.txt").c_str()));
  ASSERT_TRUE(WaitFor(EV_DATA_DONE));
  EXPECT_EQ(body, Downloaded());
  EXPECT_EQ(body, Downloaded()) << "each call copies it again";
  EXPECT_EQ(0, window_.Count(EV_DATA_FAILED));
}

TEST_F(DataDownload, AnswersThatCannotCompleteFail) {
  // No length, a zero length and a 404 status each end in a failure event with no done event.
  const std::string answers[] = {Answer("200 OK", "no length", false), Answer("200 OK", ""), Answer("404 Not Found", "x")};
  for (const std::string& answer : answers) {
    ScriptedServer server;
    server.AddConnection({Peer::ReadRequest(), Peer::Send(answer), Peer::Close()});
    window_.Clear();
    DownloadData(Url(server, "/f").c_str());
    ASSERT_TRUE(WaitFor(EV_DATA_FAILED)) << answer;
    EXPECT_EQ(0, window_.Count(EV_DATA_DONE)) << answer;
  }
}

TEST_F(DataDownload, ABodyCutShortFails) {
  ScriptedServer server;
  // The header promises 100 bytes but only 9 arrive before the close, and no data is kept.
  server.AddConnection({Peer::ReadRequest(), Peer::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"), Peer::Close()});
  DownloadData(Url(server, "/f").c_str());
  ASSERT_TRUE(WaitFor(EV_DATA_FAILED));
  EXPECT_EQ("<none>", Downloaded());
}

TEST_F(DataDownload, ASecondDownloadReplacesTheFirstAndEmptyUrlsDoNothing) {
  ScriptedServer slow, quick;
  slow.AddConnection({Peer::ReadRequest(), Peer::Pause(500), Peer::Send(Answer("200 OK", "first")), Peer::Stall()});
  quick.AddConnection({Peer::ReadRequest(), Peer::Send(Answer("200 OK", "second")), Peer::Stall()});
  DownloadData(Url(slow, "/a").c_str());
  DownloadData(Url(quick, "/b").c_str());
  // The slow server answers 500 ms late. Pumping 900 ms more shows that its answer produces no
  // event, and the empty URL starts nothing.
  DownloadData("");
  ASSERT_TRUE(WaitFor(EV_DATA_DONE));
  window_.PumpFor(900);
  EXPECT_EQ(1, window_.Count(EV_DATA_DONE));
  EXPECT_EQ(0, window_.Count(EV_DATA_FAILED));
  EXPECT_EQ("second", Downloaded());
}

TEST_F(DataDownload, FileCheckTotalAlsoAnswersRemainingBytes) {
  ScriptedServer server;
  server.AddConnection({Peer::ReadRequest(), Peer::Send(Answer("200 OK", std::string(300, 'a'))), Peer::Stall()});
  server.AddConnection({Peer::ReadRequest(), Peer::Send(Answer("200 OK", std::string(45, 'b'))), Peer::Stall()});
  int64_t total = -1;
  EXPECT_EQ(DL_FAIL, GetFileCheckTotal(&total)) << "no check yet";
  EXPECT_EQ(DL_OK, AddFileCheckUrl(Url(server, "/one").c_str()));
  EXPECT_EQ(DL_OK, AddFileCheckUrl(Url(server, "/two").c_str()));
  EXPECT_EQ(DL_OK, RunFileCheck());
  ASSERT_TRUE(WaitFor(EV_CHECK_DONE));
  ASSERT_EQ(DL_OK, GetFileCheckTotal(&total));
  // 300 + 45 bytes from the two check URLs.
  EXPECT_EQ(345, total);
  JobHandle h = NewJob({"http://cdn/a.bin"});
  int64_t remaining = 0;
  ASSERT_EQ(DL_OK, GetJobRemainingBytes(h, &remaining));
  // A new job's remaining bytes also come out as the check total.
  EXPECT_EQ(345, remaining);
  ASSERT_EQ(DL_OK, GetJobRemainingBytes(0, &remaining)) << "no job: the check's total";
}

}  // namespace
