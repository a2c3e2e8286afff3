// The engine's half of the protocol against the client's half: what one side writes the
// other reads back field for field, and the engine's messages sit at the offsets the
// client's decoders read, written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcore/engine_messages.h"
#include "netcore/engine_peer_messages.h"
#include "netcore/framing.h"
#include "tests/support/wire_frames.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Each client message is encoded and then decoded again, so any difference in layout between the
// two halves shows up as a changed field.
TEST(EnginePeerMessages, ClientMessagesReadBack) {
  std::string name;
  std::vector<uint8_t> m = nwEncodeClientName("QuentheraLauncher");
  ASSERT_TRUE(nwDecodeClientName(m.data(), static_cast<uint32_t>(m.size()), &name));
  EXPECT_EQ("QuentheraLauncher", name);

  uint32_t mode = 0, job = 0, engineJob = 0;
  m = nwEncodeJobMode(2);
  ASSERT_TRUE(nwDecodeJobMode(m.data(), static_cast<uint32_t>(m.size()), &mode));
  EXPECT_EQ(2u, mode);
  m = nwEncodeJobHandle(0xA1B2C3D4);
  ASSERT_TRUE(nwDecodeJobHandle(m.data(), static_cast<uint32_t>(m.size()), &job));
  EXPECT_EQ(0xA1B2C3D4, job);
  m = nwEncodeCancel(7, 9);
  ASSERT_TRUE(nwDecodeCancel(m.data(), static_cast<uint32_t>(m.size()), &job, &engineJob));
  EXPECT_EQ(7u, job);
  EXPECT_EQ(9u, engineJob);

  nwEngineResumeAnswer answer{};
  m = nwEncodeResumeAnswer(11, 12, 1, 1);
  ASSERT_TRUE(nwDecodeResumeAnswer(m.data(), static_cast<uint32_t>(m.size()), &answer));
  EXPECT_EQ(11u, answer.engineJobId);
  EXPECT_EQ(12u, answer.jobId);
  EXPECT_EQ(1, answer.answer);
}

// Each length is one byte short of its message: job mode needs 17, cancel 8 and resume answer 10.
// A null buffer is refused even when its stated length is enough.
TEST(EnginePeerMessages, ShortClientPayloadsAreRefused) {
  uint8_t bytes[16] = {};
  uint32_t a = 0, b = 0;
  std::string text;
  nwEngineResumeAnswer answer{};
  EXPECT_FALSE(nwDecodeClientName(bytes, 16, &text));
  EXPECT_FALSE(nwDecodeJobMode(bytes, 16, &a)) << "17 bytes";
  EXPECT_FALSE(nwDecodeCancel(bytes, 7, &a, &b));
  EXPECT_FALSE(nwDecodeResumeAnswer(bytes, 9, &answer));
  EXPECT_FALSE(nwDecodeJobHandle(nullptr, 4, &a));
}

// Drops the frame header but keeps the trailing padding, so the decoder has to accept zero bytes
// after the last entry.
std::vector<uint8_t> FileListPayload(const nwEngineFileList& list) {
  std::vector<uint8_t> m = nwEncodeFileListMessage(list);
  return std::vector<uint8_t>(m.begin() + kFrameHeaderSize, m.end());
}

TEST(EnginePeerMessages, FileListReadsBackWithItsPadding) {
  std::string urls = "http://127.0.0.1:1/a.bin|http://127.0.0.1:2/a.bin";
  nwEngineFile files[] = {{{1, 0}, -1, "C:\\Games\\", "a.bin", urls.c_str()},
                          {{0, 1}, 5000000000LL, "D:\\x\\", "b.bin", "http://127.0.0.1:3/b"}};
  std::vector<uint8_t> p = FileListPayload({42, "job", 2, files});
  nwEngineFileListRecord list;
  ASSERT_TRUE(nwDecodeFileList(p.data(), static_cast<uint32_t>(p.size()), &list));
  EXPECT_EQ(42u, list.jobId);
  EXPECT_EQ("job", list.jobName);
  ASSERT_EQ(2u, list.files.size());
  EXPECT_EQ(-1, list.files[0].size);
  // The flag bytes decode as an array, so each entry's two flags stay separate.
  EXPECT_EQ(1, list.files[0].flags[0]);
  EXPECT_EQ("C:\\Games\\", list.files[0].folder);
  EXPECT_EQ("a.bin", list.files[0].fileName);
  EXPECT_EQ(urls, list.files[0].urls);
  EXPECT_EQ(5000000000LL, list.files[1].size);
  EXPECT_EQ(1, list.files[1].flags[1]);
  EXPECT_EQ("http://127.0.0.1:3/b", list.files[1].urls);
}

TEST(EnginePeerMessages, CutOrInflatedFileListsAreRefused) {
  nwEngineFile files[] = {{{0, 0}, 1, "C:\\", "a", "http://127.0.0.1/a"}};
  std::vector<uint8_t> p = FileListPayload({1, "j", 1, files});
  nwEngineFileListRecord list;
  // 41 + 500 bytes ends the first entry inside its two 260-byte path fields, which span entry
  // offsets 10 to 529.
  EXPECT_FALSE(nwDecodeFileList(p.data(), 41 + 500, &list)) << "an entry cut in its path fields";
  // The count claims 0xFFFFFFFF entries but only 600 bytes follow, so the decoder must check each
  // entry against the bytes left instead of trusting the count.
  std::string inflated = Le32(1) + Le32(0xFFFFFFFF) + Field("j", 32) + '\0' + std::string(600, 'x');
  EXPECT_FALSE(nwDecodeFileList(inflated.data(), static_cast<uint32_t>(inflated.size()), &list))
      << "four billion entries announced, one's worth of bytes";
  // A zero count with exactly the 41-byte list head is a valid empty list.
  std::string none = Le32(3) + Le32(0) + Field("j", 32) + '\0';
  ASSERT_TRUE(nwDecodeFileList(none.data(), static_cast<uint32_t>(none.size()), &list));
  EXPECT_TRUE(list.files.empty());
}

TEST(EnginePeerMessages, EngineMessagesHaveTheirLayout) {
  // Job accepted is three 32-bit values and a 64-bit value. Here 1 << 33 checks that the high half
  // is kept.
  EXPECT_EQ(Le32(5) + Le32(6) + Le32(3) + Le64(1LL << 33), Bytes(nwEncodeJobAccepted({5, 6, 3, 1LL << 33})));
  // Job finished starts with a zero word and has another zero word between the job id and its last
  // two values.
  EXPECT_EQ(Le32(0) + Le32(6) + Le32(0) + Le32(2) + Le32(1), Bytes(nwEncodeJobFinished({6, 2, 1})));
  // Error and notice texts are written with their NUL, and 16 zero bytes follow. The notice puts
  // its single-byte value just before the text.
  EXPECT_EQ(Le32(4) + Le32(0) + "no room" + '\0' + std::string(16, '\0'), Bytes(nwEncodeJobError({4, "no room"})));
  EXPECT_EQ(Le32(0) + Le32(6) + '\x01' + "disk" + '\0' + std::string(16, '\0'),
            Bytes(nwEncodeJobNotice({6, 1, "disk"})));
  EXPECT_EQ(std::string(16, '\0'), Bytes(nwEncodeNetworkSignal()));
  EXPECT_EQ(Le32(77), Bytes(nwEncodeResumeQuery(77)));
  // The 33 zero bytes come before the 260-byte path field. Only the first path is written, and the
  // URL text ends the message with its NUL.
  EXPECT_EQ(Le32(0) + Le32(6) + std::string(33, '\0') + Field("C:\\g\\a.bin", 260) + "u|v" + '\0',
            Bytes(nwEncodeFileCompleted({6, "C:\\g\\a.bin", "", "u|v"})));
}

TEST(EnginePeerMessages, CompletedAsReadsBackWithBothPaths) {
  std::vector<uint8_t> m = nwEncodeFileCompletedAs({8, "C:\\g\\a.tmp", "C:\\g\\a.bin", "http://127.0.0.1/a"});
  // 4 + 4 + 33 zero bytes, then both 260-byte paths, then the 18-character URL plus its NUL, which
  // gives 19.
  EXPECT_EQ(4u + 4 + 33 + 260 + 260 + 19, m.size());
  nwEngineFileCompleted back;
  ASSERT_TRUE(nwDecodeFileCompletedAs(m.data(), static_cast<uint32_t>(m.size()), &back));
  EXPECT_EQ(8u, back.engineJobId);
  EXPECT_EQ("C:\\g\\a.tmp", back.localPath);
  EXPECT_EQ("C:\\g\\a.bin", back.secondPath);
  EXPECT_EQ("http://127.0.0.1/a", back.urls);
}

TEST(EnginePeerMessages, ProgressEntrySitsAtItsOffsetsAndReadsBack) {
  nwEngineJobProgress progress{};
  progress.engineJobId = 3;
  progress.fileCount = 2;
  progress.fileIndex = 1;
  progress.totalBytes = 1LL << 32;
  progress.bytesDone = 12345;
  progress.speedSample = 393216;
  progress.sampleTime = 1700000000;
  progress.entries.push_back({"b.bin", 4096, 100, 777, 0, ""});
  std::string m = Bytes(nwEncodeJobProgress(progress));
  // The head is 64 bytes. The two zero words separate the ids and counts, and the 8 zero bytes
  // come just before the entry count.
  std::string head = Le32(0) + Le32(3) + Le32(0) + Le32(2) + Le32(1) + Le64(1LL << 32) + Le64(12345) + Le32(393216) +
                     Le32(0) + Le64(1700000000) + std::string(8, '\0') + Le32(1);
  // Each progress entry is 66 bytes: a 33-byte name field, two 64-bit values, a 32-bit value and
  // 13 zero bytes.
  std::string entry = Field("b.bin", 33) + Le64(4096) + Le64(100) + Le32(777) + std::string(11, '\0') + '\0' + '\0';
  EXPECT_EQ(head + entry, m);

  nwEngineJobProgress back{};
  ASSERT_TRUE(nwDecodeJobProgress(m.data(), static_cast<uint32_t>(m.size()), &back));
  EXPECT_EQ(1u, back.fileIndex);
  EXPECT_EQ(12345, back.bytesDone);
  EXPECT_EQ(1700000000, back.sampleTime);
  ASSERT_EQ(1u, back.entries.size());
  EXPECT_EQ("b.bin", back.entries[0].name);
  EXPECT_EQ(100, back.entries[0].bytesDone);
  EXPECT_EQ(777u, back.entries[0].speedSample);
}

}  // namespace
