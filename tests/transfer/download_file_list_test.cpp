/*
 * Tests CDownloadFileList and its CDownloadFile items. It covers how the update manifest is read
 * against the engine installed in a temporary folder, the order in which an item fetches its
 * digest and its archive, and the codes OnData returns. It also covers how taking and finishing
 * items spends their tries. Every list is built on a CGetTestPath rooted in the temporary folder,
 * and the service log is reset first so that log lines can be compared exactly.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/update_support.h"
#include "tests/transfer/test_files.h"
#include "transfer/download_file_list.h"
#include "transfer/file_version.h"
#include "transfer/item_codes.h"
#include "transfer/service_log.h"

namespace {

// The engine's own archive and digest URLs, then the URLs of the package that carries every file.
const std::string kArchiveUrl = "http://update.example/engine.zip";
const std::string kDigestUrl = "http://update.example/engine.md4";
const std::string kPackageUrl = "http://update.example/all.7z";
const std::string kPackageDigestUrl = "http://update.example/all.md4";

// Adapts a string's bytes and length to the pointer and int64_t size the list expects.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int64_t Size(const std::string& s) { return static_cast<int64_t>(s.size()); }

class ItemListTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetServiceLog(); }

  // Passes no URL, so the bytes are taken as manifest data.
  int Manifest(const std::string& xml) { return list_.OnManifestData(nullptr, Bytes(xml), Size(xml)); }
  // Takes the next item and delivers data for its current URL.
  int Deliver(const std::string& data, int* stage) {
    // Taking marks the item as in progress, so another take skips it until it is finished.
    CDownloadFile* item = list_.TakeNextItem();
    EXPECT_NE(nullptr, item);
    // Returns -1 when nothing can be taken, so the caller's code check fails too.
    return item ? item->OnData(item->GetUrl().c_str(), Bytes(data), Size(data), stage) : -1;
  }
  std::string EnginePath() const { return folder_.Path() + kEngineName; }

  TempFolder folder_;
  // Declared after folder_, so folder_ is already built when its path is read here; members are
  // built in declaration order.
  CDownloadFileList list_{std::unique_ptr<CGetPath>(new CGetTestPath(folder_.Path()))};
};

struct ItemExpected {
  std::string currentUrl;
  std::string fileName;
};

struct ManifestCase {
  const char* what;
  const char* installed;  // engine version in the folder, "" for none
  std::string manifest;
  int code;
  std::vector<ItemExpected> items;
};

TEST_F(ItemListTest, ManifestAndInstalledEngineDecideTheItems) {
  const std::string other = "    <Other.dll ver=\"9\" url=\"http://update.example/other.zip\"/>\n";
  std::string nested;
  // 5000 nested <d> elements, deeper than the manifest reader goes.
  for (int i = 0; i < 5000; ++i) nested = "<d>" + nested + "</d>";
  // A newer version queues the digest first, so the item's current URL is the digest; with no
  // digest URL it is the archive. With as many files as paths, the package URLs replace the
  // engine's own. Element names match in any letter case, attribute names do not, and any
  // malformed or over-deep manifest yields ITEM_BAD_MANIFEST with no items.
  const ManifestCase cases[] = {
      {"same version", kOldEngine, EngineManifest(kOldEngine, kArchiveUrl, kDigestUrl), ITEM_OK, {}},
      {"new version", kOldEngine, EngineManifest(kNewEngine, kArchiveUrl, kDigestUrl), ITEM_OK,
       {{kDigestUrl, kEngineName}}},
      {"engine missing", "", EngineManifest(kNewEngine, kArchiveUrl, ""), ITEM_OK, {{kArchiveUrl, kEngineName}}},
      {"as many files as paths: the package", "",
       EngineManifest(kNewEngine, kArchiveUrl, kDigestUrl, other, kPackageUrl, kPackageDigestUrl), ITEM_OK,
       {{kPackageDigestUrl, kEngineName}}},
      {"package without url", "", EngineManifest(kNewEngine, kArchiveUrl, kDigestUrl, other), ITEM_BAD_MANIFEST, {}},
      {"element name in other letter case", "",
       "<u><file><qztdownloadv32.EXE ver=\"1.0.0.2\" url=\"" + kArchiveUrl + "\"/></file></u>", ITEM_OK,
       {{kArchiveUrl, kEngineName}}},
      {"attribute name in other letter case", "",
       "<u><file><QZTDownloadV32.exe ver=\"1.0.0.2\" URL=\"" + kArchiveUrl + "\"/></file></u>", ITEM_BAD_MANIFEST,
       {}},
      {"no ver", "", "<u><file><QZTDownloadV32.exe url=\"" + kArchiveUrl + "\"/></file></u>", ITEM_BAD_MANIFEST, {}},
      {"nested deeper than the reader goes", "",
       "<u><file><QZTDownloadV32.exe ver=\"1.0.0.2\" url=\"" + kArchiveUrl + "\"/></file>" + nested + "</u>",
       ITEM_BAD_MANIFEST, {}},
      {"no file section", kOldEngine, "<u><all><all url=\"" + kPackageUrl + "\"/></all></u>", ITEM_BAD_MANIFEST, {}},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the engine left by an earlier case, so only this case's installed version counts.
    DeleteFileA(EnginePath().c_str());
    if (*c.installed) {
      ASSERT_TRUE(InstallEngine(c.installed, folder_.Path()));
    }
    // A fresh list for every case, so items from earlier cases do not carry over.
    CDownloadFileList list(std::unique_ptr<CGetPath>(new CGetTestPath(folder_.Path())));
    EXPECT_EQ(c.code, list.OnManifestData(nullptr, Bytes(c.manifest), Size(c.manifest)));
    // Asserted so that the loop below never takes more items than the case lists.
    ASSERT_EQ(static_cast<int>(c.items.size()), list.Count());
    for (const ItemExpected& expected : c.items) {
      CDownloadFile* item = list.TakeNextItem();
      ASSERT_NE(nullptr, item);
      EXPECT_EQ(expected.currentUrl, item->GetUrl());
      EXPECT_EQ(expected.fileName, item->FileName());
      EXPECT_EQ(folder_.Path(), item->Folder());
    }
  }
}

TEST_F(ItemListTest, VersionsAndUpdateCountAreLogged) {
  ASSERT_TRUE(InstallEngine(kOldEngine, folder_.Path()));
  // No digest URL is given, so the archive alone is fetched.
  EXPECT_EQ(ITEM_OK, Manifest(EngineManifest(kNewEngine, kArchiveUrl, "")));
  EXPECT_EQ(kNewEngine, list_.NewVersion());
  EXPECT_EQ((std::vector<std::string>{"[WavedownLib] Current Version: 1.0.0.1 / New Version: 1.0.0.2",
                                      "[WavedownLib] Update File (Count: 2)"}),
            ServiceLogLines())
      << "the engine and the (empty) extra path";
}

TEST_F(ItemListTest, MissingRuntimeFilesAreFetchedOneByOne) {
  ASSERT_TRUE(InstallEngine(kNewEngine, folder_.Path()));
  // The engine is already current, so any item must come from the runtime entry. Its file name
  // comes back as written here, not in the manifest's lower case.
  CDownloadFileList list(std::unique_ptr<CGetPath>(new CGetTestPath(folder_.Path(), true)));
  std::string runtime = "    <microsoft.vc80.crt.manifest url=\"http://update.example/crt.zip\"/>\n";
  std::string xml = EngineManifest(kNewEngine, kArchiveUrl, "", runtime);
  EXPECT_EQ(ITEM_OK, list.OnManifestData(nullptr, Bytes(xml), Size(xml)));
  ASSERT_EQ(1, list.Count()) << "the engine is current";
  EXPECT_EQ("Microsoft.VC80.CRT.manifest", list.TakeNextItem()->FileName());
}

TEST_F(ItemListTest, AnEngineFolderThatCannotBeMadeIsItsOwnCode) {
  std::string blocker = folder_.Path() + "blocker";
  HANDLE file = CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  CDownloadFileList list(std::unique_ptr<CGetPath>(new CGetTestPath(blocker + "\\engine\\")));
  std::string xml = EngineManifest(kNewEngine, kArchiveUrl, "");
  EXPECT_EQ(ITEM_NO_ENGINE_FOLDER, list.OnManifestData(nullptr, Bytes(xml), Size(xml)));
  // Nothing is queued once the folder fails.
  EXPECT_EQ(0, list.Count());
}

TEST_F(ItemListTest, DigestFirstThenTheArchiveVerifiedAndUnpacked) {
  std::string archive = EngineArchive("engine.zip");
  // The arguments are the archive URL, the digest URL, the file name and the target folder.
  list_.AddItem(kArchiveUrl, kDigestUrl, kEngineName, folder_.Path());
  CDownloadFile* item = list_.TakeNextItem();
  ASSERT_NE(nullptr, item);
  // GetStage maps a URL to its part of the item, and any other URL gives STAGE_NONE.
  EXPECT_EQ(STAGE_DIGEST, item->GetStage(kDigestUrl.c_str()));
  EXPECT_EQ(STAGE_ARCHIVE, item->GetStage(kArchiveUrl.c_str()));
  EXPECT_EQ(STAGE_NONE, item->GetStage("http://update.example/else.zip"));
  int stage = STAGE_NONE;
  std::string digest = DigestOf(archive);
  // The digest arriving keeps the item open and moves its current URL on to the archive.
  EXPECT_EQ(ITEM_OK, item->OnData(kDigestUrl.c_str(), Bytes(digest), Size(digest), &stage));
  EXPECT_EQ(STAGE_DIGEST, stage);
  EXPECT_FALSE(item->IsFinished());
  EXPECT_EQ(kArchiveUrl, item->GetUrl());
  // The archive is checked against the stored digest, then unpacked into the folder together with
  // its subfolders.
  EXPECT_EQ(ITEM_OK, item->OnData(kArchiveUrl.c_str(), Bytes(archive), Size(archive), &stage));
  EXPECT_EQ(STAGE_ARCHIVE, stage);
  EXPECT_TRUE(item->IsFinished());
  EXPECT_EQ(kNewEngine, ReadFileVersion(EnginePath()));
  EXPECT_EQ("engine texts\n", FileText(folder_.Path() + "lang\\ko.txt"));
}

TEST_F(ItemListTest, DataCodes) {
  std::string archive = EngineArchive("engine.zip");
  // The digest of the archive plus one extra byte, which can never match the archive.
  std::string wrongDigest = DigestOf(archive + "x");
  int stage = STAGE_NONE;
  struct Case {
    const char* what;
    std::string url;
    std::string digest;
    std::string archive;
    int code;
  } cases[] = {
      {"digest mismatch", kArchiveUrl, wrongDigest, archive, ITEM_DIGEST_MISMATCH},
      {"unknown archive kind", "http://update.example/engine.exe", "", archive, ITEM_EXTRACT_FAILED},
      {"an entry escaping the folder", kArchiveUrl, "", EngineArchive("engine_escape.zip"), ITEM_EXTRACT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDownloadFileList list(std::unique_ptr<CGetPath>(new CGetTestPath(folder_.Path())));
    // An empty digest means no digest URL, so the archive is the first and only part.
    list.AddItem(c.url, c.digest.empty() ? "" : kDigestUrl, kEngineName, folder_.Path());
    CDownloadFile* item = list.TakeNextItem();
    // The digest's code is not checked here; only the archive's code decides the case.
    if (!c.digest.empty()) item->OnData(kDigestUrl.c_str(), Bytes(c.digest), Size(c.digest), &stage);
    EXPECT_EQ(c.code, item->OnData(c.url.c_str(), Bytes(c.archive), Size(c.archive), &stage));
    // Each failure leaves the folder empty: a mismatch, an unknown kind and an escaping entry all
    // stop before any file is written.
    EXPECT_EQ(std::vector<std::string>{}, ListFiles(folder_.Path()));
  }
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  EXPECT_FALSE(PathExists(std::string(temp) + "qzt_engine_escape.txt"));

  list_.AddItem(kArchiveUrl, "", kEngineName, folder_.Path());
  CDownloadFile* item = list_.TakeNextItem();
  // A URL that is neither the item's archive nor its digest is refused before its data is looked
  // at.
  EXPECT_EQ(ITEM_UNKNOWN_URL, item->OnData("http://update.example/else.zip", Bytes(archive), Size(archive), &stage));
  // Zero length and a null buffer each give ITEM_NO_DATA.
  EXPECT_EQ(ITEM_NO_DATA, item->OnData(kArchiveUrl.c_str(), Bytes(archive), 0, &stage));
  EXPECT_EQ(ITEM_NO_DATA, item->OnData(kArchiveUrl.c_str(), nullptr, 10, &stage));
}

TEST_F(ItemListTest, TheManifestItemIsTheOneWithTheUrlAlone) {
  // An item with a URL alone is the manifest, and adding the same URL again does not add a second
  // item.
  list_.AddItem("http://update.example/m.xml", "", "", "");
  list_.AddItem("http://update.example/m.xml", "", "", "");
  ASSERT_EQ(1, list_.Count());
  CDownloadFile* manifest = list_.TakeNextItem();
  EXPECT_TRUE(manifest->IsManifest());
  EXPECT_EQ(STAGE_MANIFEST, manifest->GetStage("http://update.example/m.xml"));
  // An empty URL matches no stage, even for an item whose other fields are empty.
  EXPECT_EQ(STAGE_NONE, manifest->GetStage(""));
}

TEST_F(ItemListTest, AnItemIsFetchedThreeTimesThenDropped) {
  list_.AddItem(kArchiveUrl, "", kEngineName, folder_.Path());
  // Each failed finish costs one try, and FinishItem returns true only for the failure that drops
  // the item.
  for (int i = 0; i < kItemTries; ++i) {
    ASSERT_NE(nullptr, list_.TakeNextItem()) << i;
    // A taken item is not handed out again until it is finished.
    EXPECT_EQ(nullptr, list_.TakeNextItem()) << "taken items are skipped";
    EXPECT_EQ(i == kItemTries - 1, list_.FinishItem(kArchiveUrl, false)) << i;
  }
  EXPECT_TRUE(list_.Empty());
  EXPECT_EQ(nullptr, list_.TakeNextItem());
}

TEST_F(ItemListTest, AFailedDigestIsGivenUpWithoutATry) {
  list_.AddItem(kArchiveUrl, kDigestUrl, kEngineName, folder_.Path());
  ASSERT_NE(nullptr, list_.TakeNextItem());
  // A failed digest returns false and leaves the item, now pointing at its archive URL.
  EXPECT_FALSE(list_.FinishItem(kDigestUrl, false));
  CDownloadFile* item = list_.TakeNextItem();
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(kArchiveUrl, item->GetUrl());
  std::string archive = EngineArchive("engine.zip");
  int stage = STAGE_NONE;
  EXPECT_EQ(ITEM_OK, item->OnData(kArchiveUrl.c_str(), Bytes(archive), Size(archive), &stage)) << "not verified";
  // A successful finish removes the item as well, and the return stays false.
  EXPECT_FALSE(list_.FinishItem(kArchiveUrl, true));
  EXPECT_TRUE(list_.Empty());
}

TEST_F(ItemListTest, TakingWhileWaitingForTheNetworkCostsNoTry) {
  list_.AddItem(kArchiveUrl, "", kEngineName, folder_.Path());
  // While waiting, failures cost no try: ten failures later the item is still there.
  list_.SetWaiting(true);
  for (int i = 0; i < 10; ++i) {
    ASSERT_NE(nullptr, list_.TakeNextItem()) << i;
    EXPECT_FALSE(list_.FinishItem(kArchiveUrl, false)) << i;
  }
  list_.SetWaiting(false);
  // Once waiting is cleared, exactly kItemTries failures empty the list.
  for (int i = 0; i < kItemTries; ++i) {
    ASSERT_NE(nullptr, list_.TakeNextItem()) << i;
    list_.FinishItem(kArchiveUrl, false);
  }
  EXPECT_TRUE(list_.Empty());
}

}  // namespace
