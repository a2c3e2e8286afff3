// CDownloadFileList: the items of one engine update, in the order they were added. It
// decides from the manifest and the installed engine's version which archives to
// fetch, checks and unpacks what arrives, and keeps the tries of every item.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transfer/download_file.h"
#include "transfer/engine_paths.h"

class CXMLElement;

class CDownloadFileList : public IDownloadFileEventListener {
 public:
  // paths: where the engine lives (the list owns it).
  explicit CDownloadFileList(std::unique_ptr<CGetPath> paths);
  virtual ~CDownloadFileList();
  CDownloadFileList(const CDownloadFileList&) = delete;
  CDownloadFileList& operator=(const CDownloadFileList&) = delete;

  // Appends an item unless one already has fileUrl as its current URL. The manifest
  // is added with its URL alone.
  void AddItem(const std::string& fileUrl, const std::string& digestUrl, const std::string& fileName,
               const std::string& folder);
  // The first item not taken that still has a try (or waits for the network), marked
  // taken; null when there is none.
  CDownloadFile* TakeNextItem();
  // The item whose current URL is url is no longer taken. Success removes it; a failure
  // gives up its digest file if that was what failed, else keeps it while it has
  // tries. Answers true when a failed item was dropped for having no try left.
  bool FinishItem(const std::string& url, bool success);
  void SetWaiting(bool waiting);

  bool Empty() const { return items_.empty(); }
  int Count() const { return static_cast<int>(items_.size()); }
  // The engine version the manifest names; empty until a manifest gave one.
  const std::string& NewVersion() const { return newVersion_; }

  int OnManifestData(CDownloadFile* item, const uint8_t* data, int64_t length) override;
  int OnFileData(CDownloadFile* item, const DigestBlock* digest, const uint8_t* data, int64_t length) override;

 private:
  // The local files the update must bring, from the installed engine's state.
  std::vector<std::string> BuildUpdateList() const;
  // Items from the manifest for the update list; false when an entry has no "url".
  bool AddItemsFor(const CXMLElement* root, const std::vector<std::string>& paths);
  bool AddPackageItem(const CXMLElement* root);

  std::unique_ptr<CGetPath> paths_;
  std::vector<std::unique_ptr<CDownloadFile>> items_;
  std::string newVersion_;
};
