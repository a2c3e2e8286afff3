/*
 * Checks the bytes the engine message encoders write: fixed-width text fields that are cut so they
 * keep a closing NUL, little-endian integers, and the file-list message, which comes back as a
 * whole padded frame. Each expected value is built with the shared wire helpers and compared as a
 * byte string, so a failure prints the differing bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcore/engine_messages.h"
#include "tests/support/wire_frames.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(EngineMessages, ClientNameFillsItsFieldAndKeepsItsNul) {
  // The name field is 260 bytes wide, and an empty name and a null pointer both give that field
  // filled with zeros.
  EXPECT_EQ(std::string(260, '\0'), Bytes(nwEncodeClientName("")));
  EXPECT_EQ(std::string(260, '\0'), Bytes(nwEncodeClientName(nullptr)));
  EXPECT_EQ(Field("QuentheraLauncher", 260), Bytes(nwEncodeClientName("QuentheraLauncher")));
  // A 260-byte field holds at most 259 characters, so 260- and 300-character names are both cut to
  // the same 259 and the last byte stays NUL.
  std::string cut = Field(std::string(259, 'n'), 260);
  EXPECT_EQ(cut, Bytes(nwEncodeClientName(std::string(260, 'n').c_str())));
  EXPECT_EQ(cut, Bytes(nwEncodeClientName(std::string(300, 'n').c_str())));
}

TEST(EngineMessages, FixedPayloads) {
  struct Case {
    const char* what;
    std::vector<uint8_t> actual;
    std::string expected;
  } cases[] = {
      {"mode", nwEncodeJobMode(2), Le32(2) + std::string(13, '\0')},
      {"key", nwEncodeJobKey("KEY"), Field("KEY", 20)},
      {"long key", nwEncodeJobKey("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), Field("ABCDEFGHIJKLMNOPQRS", 20)},
      {"handle", nwEncodeJobHandle(0x11223344), Le32(0x11223344)},
      {"cancel", nwEncodeCancel(5, 0xFFFFFFFE), Le32(5) + Le32(0xFFFFFFFE)},
      {"job byte", nwEncodeJobByte(1, 2, 0xAB), Le32(1) + Le32(2) + "\xAB"},
      {"resume answer", nwEncodeResumeAnswer(9, 8, 1, 0), Le32(9) + Le32(8) + std::string("\x01\x00", 2)},
  };
  // The mode payload is 17 bytes: the mode, then 13 zeros. The 20-byte key field keeps only the
  // first 19 of the 26 letters.
  for (const Case& c : cases) EXPECT_EQ(c.expected, Bytes(c.actual)) << c.what;
}

TEST(EngineMessages, EmptyFileListIs56BytesWithItsOwnCategoryField) {
  nwEngineFileList list{0x01020304, "job", 0, nullptr};
  std::string m = Bytes(nwEncodeFileListMessage(list));
  // An empty list still has a 41-byte payload: job id, count, a 32-byte name field and one more
  // zero byte. The 14 header bytes plus 41 make 55, which is padded to 56.
  ASSERT_EQ(56u, m.size());
  EXPECT_EQ(std::string("\x02\x01\x0E\x00", 4), m.substr(0, 4));
  // The length at offset 10 is 56 minus the 14 header bytes, so it counts the padding byte too.
  EXPECT_EQ(Le32(42), m.substr(10, 4));
  EXPECT_EQ(PaddedFrame(0x0102, 14, Le32(0x01020304) + Le32(0) + Field("job", 32) + '\0'), m);
}

TEST(EngineMessages, FileListEntriesSitAtTheirOffsets) {
  const std::string urls0 = "http://a.example/setup.exe|http://b.example/setup.exe";
  const std::string urls1 = "http://a.example/data.bin";
  const std::string longFolder(300, 'f');
  nwEngineFile files[] = {{{1, 0}, -1, "C:\\Games\\Quenthera\\", "setup.exe", urls0.c_str()},
                          {{1, 1}, 123456789012LL, longFolder.c_str(), "data.bin", urls1.c_str()}};
  std::string jobName(40, 'j');
  nwEngineFileList list{77, jobName.c_str(), 2, files};
  std::string m = Bytes(nwEncodeFileListMessage(list));

  // Each entry is 2 flag bytes, an 8-byte size, two 260-byte path fields and the URL text with its
  // NUL, which is 531 bytes plus the URL length.
  size_t entries = (531 + urls0.size()) + (531 + urls1.size());
  ASSERT_EQ((55 + entries + 7) / 8 * 8, m.size());
  EXPECT_EQ(std::string("\x02\x01\x0E\x00", 4) + std::string(6, '\0') + Le32(static_cast<uint32_t>(m.size() - 14)),
            m.substr(0, 14));
  std::string p = m.substr(14);
  // The 40-character job name is cut to 31 characters, and a zero byte follows its field, so the
  // first entry starts at offset 41.
  EXPECT_EQ(Le32(77) + Le32(2) + Field(std::string(31, 'j'), 32) + '\0', p.substr(0, 41));

  size_t e0 = 41;
  EXPECT_EQ(std::string("\x01\x00", 2), p.substr(e0, 2));
  EXPECT_EQ(Le64(-1), p.substr(e0 + 2, 8));
  EXPECT_EQ(Field("C:\\Games\\Quenthera\\", 260), p.substr(e0 + 10, 260));
  EXPECT_EQ(Field("setup.exe", 260), p.substr(e0 + 270, 260));
  EXPECT_EQ(urls0 + '\0', p.substr(e0 + 530, urls0.size() + 1));

  size_t e1 = e0 + 531 + urls0.size();
  EXPECT_EQ(std::string("\x01\x01", 2), p.substr(e1, 2));
  EXPECT_EQ(Le64(123456789012LL), p.substr(e1 + 2, 8));
  EXPECT_EQ(Field(std::string(259, 'f'), 260), p.substr(e1 + 10, 260)) << "a long folder keeps its NUL";
  EXPECT_EQ(Field("data.bin", 260), p.substr(e1 + 270, 260));
  EXPECT_EQ(urls1 + '\0', p.substr(e1 + 530, urls1.size() + 1));
  // Entries are packed back to back, and only zero padding follows the last one up to the end of
  // the frame.
  EXPECT_EQ(std::string(m.size() - 14 - (e1 + 531 + urls1.size()), '\0'), p.substr(e1 + 531 + urls1.size()));
}

}  // namespace
