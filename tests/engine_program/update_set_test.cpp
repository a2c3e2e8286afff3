// The update set the build makes for the engine, read the way the engine update reads
// it: the manifest names this engine's version and its archives, each archive matches
// its digest file and unpacks to an engine carrying that version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/chunked_digest.h"
#include "transfer/file_version.h"
#include "transfer/sevenzip_extract_action.h"
#include "transfer/xml_parser.h"
#include "transfer/zip_extract_action.h"
#include "tests/transfer/test_files.h"

namespace {

// The set's place inside the update folder. The manifest's URLs use the same path with forward
// slashes.
const std::string kSetPath = "velmor\\qztdownload\\update\\v3_32\\";

// The update set is found relative to the test program's own folder.
std::string SetFolder() { return TestProgramFolder() + "..\\engine\\update\\" + kSetPath; }

std::vector<uint8_t> Bytes(const std::string& path) {
  std::string text = FileText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Attribute(const CXMLElement* element, const char* name) {
  // The buffer starts zeroed, so it always reads as a terminated string, even if GetAttribute
  // writes nothing.
  char value[256] = {};
  CXMLParserVelmor::GetAttribute(element, name, value, sizeof value);
  return value;
}

template <class Action>
void ExpectArchiveHoldsThisEngine(const std::string& name) {
  std::vector<uint8_t> archive = Bytes(SetFolder() + name);
  std::vector<uint8_t> digest = Bytes(SetFolder() + name + ".md4");
  ASSERT_FALSE(archive.empty()) << name;
  // Chunks round up. Worked: an archive two and a half chunks long has 3 chunks, so its digest
  // file must be 16 × (3 + 1) = 64 bytes.
  size_t chunks = (archive.size() + kDigestChunkSize - 1) / kDigestChunkSize;
  EXPECT_EQ(16 * (chunks + 1), digest.size()) << name << ": every chunk's digest and the digest of them";
  DigestBlock block{digest.data(), static_cast<int32_t>(digest.size())};
  EXPECT_TRUE(VerifyChunkedDigest(archive.data(), static_cast<int64_t>(archive.size()), &block)) << name;
  TempFolder unpacked;
  // 0 means the extraction succeeded.
  ASSERT_EQ(0, ExtractWith<Action>(archive, unpacked.Path())) << name;
  // The archive must unpack to exactly one file, the engine itself.
  EXPECT_EQ((std::vector<std::string>{"QZTDownloadV32.exe"}), ListFiles(unpacked.Path())) << name;
  EXPECT_EQ(QZT_ENGINE_VERSION, ReadFileVersion(unpacked.Path() + "QZTDownloadV32.exe")) << name;
}

TEST(EngineUpdateSet, TheManifestNamesThisEngineAndItsArchives) {
  std::string text = FileText(SetFolder() + "qztdownload_updater_test.xml");
  CXMLParserVelmor xml;
  xml.Load(text.c_str());
  ASSERT_NE(nullptr, xml.GetRoot());
  // The engine entry sits under a "file" element, as a child named after the program.
  const CXMLElement* files = CXMLParserVelmor::FindChild(xml.GetRoot(), "file");
  ASSERT_NE(nullptr, files);
  const CXMLElement* engine = CXMLParserVelmor::FindChild(files, "QZTDownloadV32.exe");
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(QZT_ENGINE_VERSION, Attribute(engine, "ver"));
  const std::string folder = std::string(QZT_ENGINE_UPDATE_BASE) + "/velmor/qztdownload/update/v3_32/";
  EXPECT_EQ(folder + "QZTDownloadV32.zip", Attribute(engine, "url"));
  EXPECT_EQ(folder + "QZTDownloadV32.zip.md4", Attribute(engine, "hash"));
  // The whole-set entry is an "all" element nested inside an "all" element under the root.
  const CXMLElement* all = CXMLParserVelmor::FindChild(CXMLParserVelmor::FindChild(xml.GetRoot(), "all"), "all");
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(folder + "QZTDownloadV32.7z", Attribute(all, "url"));
  EXPECT_EQ(folder + "QZTDownloadV32.7z.md4", Attribute(all, "hash"));
}

TEST(EngineUpdateSet, EachArchiveMatchesItsDigestAndHoldsThisEngine) {
  // Both archive kinds must pass the same checks, each with its own extractor.
  ExpectArchiveHoldsThisEngine<CGZipExtractAction>("QZTDownloadV32.zip");
  ExpectArchiveHoldsThisEngine<C7ZipExtractAction>("QZTDownloadV32.7z");
}

}  // namespace
