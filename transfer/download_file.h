// One item of the engine update: the manifest, or an archive that brings engine files
// (optionally preceded by its digest file), with the folder it is unpacked into and the
// bookkeeping of its tries. Sessions see it as an IProgressFile; what arrives for it
// is handled by its owner, the item list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "transfer/chunked_digest.h"

// What the data delivered last was.
constexpr int STAGE_NONE = 0;
constexpr int STAGE_DIGEST = 1;
constexpr int STAGE_MANIFEST = 2;
constexpr int STAGE_ARCHIVE = 3;

// How often an item is fetched before it is given up (waiting for the network aside).
constexpr int kItemTries = 3;

class IProgressFile {
 public:
  // The URL to fetch now: the digest file's until it arrived, then the item's own.
  virtual std::string GetUrl() const = 0;
  // False right after the digest arrived: the archive is still to come.
  virtual bool IsFinished() const = 0;
  // Hands over the body fetched from url; answers an item code (transfer/item_codes.h)
  // and sets *stage to what the data was.
  virtual int OnData(const char* url, const uint8_t* data, int64_t length, int* stage) = 0;
  virtual int GetStage(const char* url) const = 0;

 protected:
  ~IProgressFile() = default;
};

class CDownloadFile;

// The item's owner, the item list, on the worker thread with the network lock held.
// Both calls handle the body at once and answer an item code; they must not delete the
// item or the session that delivered it.
class IDownloadFileEventListener {
 public:
  virtual int OnManifestData(CDownloadFile* item, const uint8_t* data, int64_t length) = 0;
  // digest: the item's digest file, or null when the archive comes without one.
  virtual int OnFileData(CDownloadFile* item, const DigestBlock* digest, const uint8_t* data, int64_t length) = 0;

 protected:
  ~IDownloadFileEventListener() = default;
};

class CDownloadFile : public IProgressFile {
 public:
  // An item with neither digest URL, nor folder, nor file name is the manifest.
  CDownloadFile(IDownloadFileEventListener* owner, std::string fileUrl, std::string digestUrl, std::string fileName,
                std::string folder);
  virtual ~CDownloadFile() = default;

  std::string GetUrl() const override;
  bool IsFinished() const override;
  int OnData(const char* url, const uint8_t* data, int64_t length, int* stage) override;
  int GetStage(const char* url) const override;

  bool IsManifest() const { return !hasDigest_ && folder_.empty() && fileName_.empty(); }
  const std::string& FileUrl() const { return fileUrl_; }
  const std::string& Folder() const { return folder_; }
  const std::string& FileName() const { return fileName_; }

  // The digest file is still to be fetched.
  bool AwaitsDigest() const { return !digestUrl_.empty(); }
  // Fetching the digest failed: the archive comes without verification next time.
  void GiveUpDigest();

  bool taken = false;
  // While the update waits for the network, taking the item costs no try.
  bool waiting = false;
  int triesLeft = kItemTries;

 private:
  IDownloadFileEventListener* owner_;
  std::string fileUrl_;
  std::string digestUrl_;
  std::string fileName_;
  std::string folder_;
  bool hasDigest_;
  std::vector<uint8_t> digest_;
  int stage_ = STAGE_NONE;
};
