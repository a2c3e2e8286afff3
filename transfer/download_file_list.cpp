/*
 * Turns an update manifest into download items and keeps them until each succeeds or runs out of
 * tries. OnManifestData reads the engine version, BuildUpdateList compares it with the installed
 * engine to pick local files, and AddItemsFor queues either those files or one whole package.
 * Archive bodies later come back through OnFileData to be checked and unpacked. The downloader
 * pulls work with TakeNextItem and reports each outcome to FinishItem, which finds the item by its
 * current URL.
 */
#include "transfer/download_file_list.h"

#include <io.h>

#include <algorithm>

#include "transfer/archive_extract.h"
#include "transfer/file_version.h"
#include "transfer/folders.h"
#include "transfer/item_codes.h"
#include "transfer/service_log.h"
#include "transfer/xml_parser.h"

namespace {

// Attribute buffers: "ver" is read with at most 127 characters, URLs with 255.
constexpr int kVersionChars = 128;
constexpr int kUrlChars = 256;

constexpr char kFileSection[] = "file";
constexpr char kPackageSection[] = "all";

bool FileExists(const std::string& path) { return _access(path.c_str(), 0) == 0; }

std::string Attribute(const CXMLElement* element, const char* name, int size) {
  if (!element) return std::string();
  // The buffer starts zero-filled, so if nothing is written the result is an empty string; the
  // string ends at the first NUL.
  std::vector<char> value(size, '\0');
  CXMLParserVelmor::GetAttribute(element, name, value.data(), size);
  return value.data();
}

// Folder (with its "\") and file name of a local path.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  // For "C:\A\b.exe" the folder is "C:\A\" and the name "b.exe"; a path without a backslash gives
  // an empty folder and the whole path as the name.
  size_t slash = path.rfind('\\');
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CDownloadFileList::CDownloadFileList(std::unique_ptr<CGetPath> paths) : paths_(std::move(paths)) {}

CDownloadFileList::~CDownloadFileList() = default;

void CDownloadFileList::AddItem(const std::string& fileUrl, const std::string& digestUrl, const std::string& fileName,
                                const std::string& folder) {
  for (const auto& item : items_)
    if (item->GetUrl() == fileUrl) return;
  items_.emplace_back(new CDownloadFile(this, fileUrl, digestUrl, fileName, folder));
}

CDownloadFile* CDownloadFileList::TakeNextItem() {
  for (const auto& item : items_) {
    if (item->taken) continue;
    // Tries are spent only when an item is handed out while the network is not awaited. An item
    // with one try left drops to zero and is taken; on the next call it reaches -1 and is skipped.
    if (!item->waiting && --item->triesLeft < 0) continue;
    item->taken = true;
    return item.get();
  }
  return nullptr;
}

bool CDownloadFileList::FinishItem(const std::string& url, bool success) {
  auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item->GetUrl() == url; });
  if (found == items_.end()) return false;
  CDownloadFile* item = found->get();
  item->taken = false;
  // The item stays in the list after giving up its digest, so it can be taken again.
  if (!success && item->AwaitsDigest()) {
    item->GiveUpDigest();
    return false;
  }
  if (!success && item->triesLeft > 0) return false;
  items_.erase(found);
  // Success and a failure with no tries left both remove the item, but only the failure answers
  // true. For example, a failure with triesLeft at 0 erases the item and returns true.
  return !success;
}

void CDownloadFileList::SetWaiting(bool waiting) {
  for (const auto& item : items_) item->waiting = waiting;
}

int CDownloadFileList::OnManifestData(CDownloadFile*, const uint8_t* data, int64_t length) {
  if (!data || length <= 0) return ITEM_NO_DATA;
  std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  CXMLParserVelmor parser;
  parser.Load(text.c_str());
  // Only an overly deep document is rejected here; other parse problems show up below as a missing
  // root, section or version.
  if (parser.GetStatus() == XML_STATUS_TOO_DEEP) return ITEM_BAD_MANIFEST;
  const CXMLElement* root = parser.GetRoot();

  std::string folder;
  paths_->GetEngineFolder(folder);
  // Nothing is queued unless the engine folder exists, because the engine's archives are unpacked
  // into it.
  if (!EnsureFolderExists(folder)) return ITEM_NO_ENGINE_FOLDER;

  std::string enginePath, engineFolder, engineName;
  paths_->GetEnginePath(enginePath);
  SplitPath(enginePath, &engineFolder, &engineName);
  const CXMLElement* files = root ? CXMLParserVelmor::FindChild(root, kFileSection) : nullptr;
  const CXMLElement* engine = files ? CXMLParserVelmor::FindChild(files, engineName.c_str()) : nullptr;
  std::string version = Attribute(engine, "ver", kVersionChars);
  if (version.empty()) return ITEM_BAD_MANIFEST;
  newVersion_ = version;

  std::vector<std::string> paths = BuildUpdateList();
  return AddItemsFor(root, paths) ? ITEM_OK : ITEM_BAD_MANIFEST;
}

std::vector<std::string> CDownloadFileList::BuildUpdateList() const {
  std::vector<std::string> paths;
  std::string runtime[3];
  paths_->GetRuntimeManifestPath(runtime[0]);
  paths_->GetRuntimeCppLibPath(runtime[1]);
  paths_->GetRuntimeCLibPath(runtime[2]);
  // A runtime file is fetched only while it is missing; an empty path means the deployment has
  // none.
  for (const std::string& path : runtime)
    if (!path.empty() && !FileExists(path)) paths.push_back(path);

  std::string enginePath, extraPath;
  paths_->GetEnginePath(enginePath);
  paths_->GetExtraPath(extraPath);
  std::string current = ReadFileVersion(enginePath);
  WriteServiceLogFormat("[WavedownLib] Current Version: %s / New Version: %s", current.c_str(), newVersion_.c_str());
  if (current != newVersion_) {
    paths.push_back(enginePath);
    paths.push_back(extraPath);
  } else {
    if (!FileExists(enginePath)) paths.push_back(enginePath);
    // With matching versions, the extra file is still listed whenever its path is set.
    if (!extraPath.empty()) paths.push_back(extraPath);
  }
  WriteServiceLogFormat("[WavedownLib] Update File (Count: %d)", static_cast<int>(paths.size()));
  return paths;
}

bool CDownloadFileList::AddItemsFor(const CXMLElement* root, const std::vector<std::string>& paths) {
  const CXMLElement* files = CXMLParserVelmor::FindChild(root, kFileSection);
  // A file section that lists exactly the files to update is the whole engine: the
  // package that holds everything is fetched instead of the files one by one.
  if (files->children.size() == paths.size()) return AddPackageItem(root);
  for (const std::string& path : paths) {
    // An empty extra path from BuildUpdateList still counts in the size test above, but it queues
    // nothing.
    if (path.empty()) continue;
    std::string folder, name;
    SplitPath(path, &folder, &name);
    const CXMLElement* entry = CXMLParserVelmor::FindChild(files, name.c_str());
    std::string url = Attribute(entry, "url", kUrlChars);
    // One entry without a url fails the whole manifest, although items queued before it stay in
    // the list.
    if (url.empty()) return false;
    AddItem(url, Attribute(entry, "hash", kUrlChars), name, folder);
  }
  return true;
}

bool CDownloadFileList::AddPackageItem(const CXMLElement* root) {
  const CXMLElement* outer = CXMLParserVelmor::FindChild(root, kPackageSection);
  const CXMLElement* package = outer ? CXMLParserVelmor::FindChild(outer, kPackageSection) : nullptr;
  std::string url = Attribute(package, "url", kUrlChars);
  if (url.empty()) return false;
  std::string enginePath, folder, name;
  paths_->GetEnginePath(enginePath);
  SplitPath(enginePath, &folder, &name);
  // The package item takes the engine executable's name and folder, so it unpacks into the engine
  // folder.
  AddItem(url, Attribute(package, "hash", kUrlChars), name, folder);
  return true;
}

int CDownloadFileList::OnFileData(CDownloadFile* item, const DigestBlock* digest, const uint8_t* data,
                                  int64_t length) {
  if (!item || !data || length <= 0) return ITEM_NO_DATA;
  // The digest is optional; when one is given, a mismatch stops the body before extraction. The
  // archive type comes from the file URL, and the result is the extraction's own code.
  if (digest && !VerifyChunkedDigest(data, length, digest)) return ITEM_DIGEST_MISMATCH;
  return ExtractArchive(GetArchiveType(item->FileUrl()), data, length, item->Folder().c_str());
}
