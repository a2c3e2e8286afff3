/*
 * Both URLs are cdnBase followed by a fixed path that begins with "/", so cdnBase needs no slash
 * at its end.
 */
#include "launcher/file_list_url.h"

std::string FileListUrl(const std::string& cdnBase) { return cdnBase + "/QNOnline/kr/Live/FullClient/filelist.txt"; }

std::string SkinPackageUrl(const std::string& cdnBase) {
  return cdnBase + "/QNOnline/kr/Live/FullClient/skin_img.quenthera.kr.zip";
}
