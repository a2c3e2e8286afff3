/*
 * Tracks which URL an item needs next and routes each arrived body by comparing its URL with the
 * stored ones. When the digest arrives, its URL is cleared, so GetUrl then yields the archive URL.
 * The digest bytes are kept for the archive's OnFileData call, and hasDigest_ decides whether that
 * call gets a block at all.
 */
#include "transfer/download_file.h"

#include "transfer/item_codes.h"

CDownloadFile::CDownloadFile(IDownloadFileEventListener* owner, std::string fileUrl, std::string digestUrl,
                             std::string fileName, std::string folder)
    : owner_(owner),
      fileUrl_(std::move(fileUrl)),
      digestUrl_(std::move(digestUrl)),
      fileName_(std::move(fileName)),
      folder_(std::move(folder)),
      hasDigest_(!digestUrl_.empty()) {}

std::string CDownloadFile::GetUrl() const { return AwaitsDigest() ? digestUrl_ : fileUrl_; }

bool CDownloadFile::IsFinished() const { return stage_ != STAGE_DIGEST; }

int CDownloadFile::GetStage(const char* url) const {
  if (!url || !*url) return STAGE_NONE;
  if (IsManifest()) return STAGE_MANIFEST;
  if (digestUrl_ == url) return STAGE_DIGEST;
  if (fileUrl_ == url) return STAGE_ARCHIVE;
  return STAGE_NONE;
}

int CDownloadFile::OnData(const char* url, const uint8_t* data, int64_t length, int* stage) {
  if (!url || !data || !stage || length <= 0) return ITEM_NO_DATA;
  if (IsManifest()) {
    *stage = stage_ = STAGE_MANIFEST;
    return owner_->OnManifestData(this, data, length);
  }
  if (digestUrl_ == url) {
    *stage = stage_ = STAGE_DIGEST;
    // Clearing the URL switches GetUrl to the archive, and a later body from the same URL falls
    // through to the archive check or ITEM_UNKNOWN_URL.
    digestUrl_.clear();
    digest_.assign(data, data + length);
    return ITEM_OK;
  }
  if (fileUrl_ == url) {
    *stage = stage_ = STAGE_ARCHIVE;
    DigestBlock block{digest_.data(), static_cast<int32_t>(digest_.size())};
    return owner_->OnFileData(this, hasDigest_ ? &block : nullptr, data, length);
  }
  return ITEM_UNKNOWN_URL;
}

void CDownloadFile::GiveUpDigest() {
  digestUrl_.clear();
  digest_.clear();
  hasDigest_ = false;
}
