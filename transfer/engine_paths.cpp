/*
 * Builds the engine's local paths. The base folder lies under the user's roaming application data,
 * or beside the running executable when that folder cannot be had; the engine folder and
 * executable follow under it. The base CGetPath reports no extra or runtime files, so an update
 * that uses it skips them.
 */
#include "transfer/engine_paths.h"

#include <windows.h>
#include <shlobj.h>

namespace {

const char kPublisherFolder[] = "Velmor\\";
const char kEngineFolder[] = "qztDownloadV32\\";
const char kEngineExecutable[] = "QZTDownloadV32.exe";

std::string AppDataFolder() {
  char path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE)) return std::string();
  return path;
}

std::string ModulePath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

}  // namespace

void CGetPath::GetExtraPath(std::string& out) const { out.clear(); }

void CGetPath::GetRuntimeManifestPath(std::string& out) const { out.clear(); }

void CGetPath::GetRuntimeCppLibPath(std::string& out) const { out.clear(); }

void CGetPath::GetRuntimeCLibPath(std::string& out) const { out.clear(); }

std::string ComposeBaseFolder(const std::string& appData, const std::string& modulePath,
                              const std::string& publisherFolder) {
  std::string folder = appData;
  // For an empty appData and "C:\P\app.exe", the base becomes "C:\P\" followed by the publisher
  // folder.
  if (folder.empty()) {
    size_t slash = modulePath.rfind('\\');
    folder = slash == std::string::npos ? std::string() : modulePath.substr(0, slash);
  }
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + publisherFolder;
}

void CGetQZTV32Path::GetBaseFolder(std::string& out) const {
  out = ComposeBaseFolder(AppDataFolder(), ModulePath(), kPublisherFolder);
}

void CGetQZTV32Path::GetEngineFolder(std::string& out) const {
  GetBaseFolder(out);
  out += kEngineFolder;
}

void CGetQZTV32Path::GetEnginePath(std::string& out) const {
  GetEngineFolder(out);
  out += kEngineExecutable;
}

// Only kOwnDeployment yields a path object, which the caller owns; any other id gives null.
CGetPath* CreateDeploymentPath(int id) { return id == kOwnDeployment ? new CGetQZTV32Path() : nullptr; }
