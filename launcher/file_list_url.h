// Where the file list and the skin package lie on the publisher's CDN.
#pragma once
#include <string>

std::string FileListUrl(const std::string& cdnBase);
std::string SkinPackageUrl(const std::string& cdnBase);
