// Where the engine and its updater live for one deployment. The library is prepared
// for several deployments, chosen by id; this system always asks for its own, 12.
#pragma once
#include <string>

constexpr int kOwnDeployment = 12;

class CGetPath {
 public:
  virtual ~CGetPath() = default;
  // Each ends in a backslash.
  virtual void GetBaseFolder(std::string& out) const = 0;
  virtual void GetEngineFolder(std::string& out) const = 0;
  virtual void GetExtraPath(std::string& out) const;
  virtual void GetEnginePath(std::string& out) const = 0;
  // The runtime files an older engine build shipped beside it; no deployment uses them.
  virtual void GetRuntimeManifestPath(std::string& out) const;
  virtual void GetRuntimeCppLibPath(std::string& out) const;
  virtual void GetRuntimeCLibPath(std::string& out) const;
};

// Deployment 12: "<application data>\Velmor\qztDownloadV32\QZTDownloadV32.exe".
class CGetQZTV32Path : public CGetPath {
 public:
  void GetBaseFolder(std::string& out) const override;
  void GetEngineFolder(std::string& out) const override;
  void GetEnginePath(std::string& out) const override;
};

// A new path object for a deployment id (the caller deletes it), or null for an id
// that names no deployment this build knows.
CGetPath* CreateDeploymentPath(int id);

// The base folder rule: the application-data folder, or failing that the running
// program's folder, with a backslash, then the publisher folder. An empty starting
// folder stays empty before the publisher folder is appended.
std::string ComposeBaseFolder(const std::string& appData, const std::string& modulePath,
                              const std::string& publisherFolder);
