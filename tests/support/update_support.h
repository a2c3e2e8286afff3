// What the engine update tests share: a path row rooted at a test's own folder, the
// settings that point an update at a loopback server and that folder, the engine
// stand-ins and archives the build makes, HTTP answers, manifests and the service log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/file_site.h"
#include "tests/support/scripted_server.h"
#include "transfer/engine_paths.h"
#include "transfer/update_settings.h"

constexpr char kEngineName[] = "QZTDownloadV32.exe";
constexpr char kOldEngine[] = "1.0.0.1";
constexpr char kNewEngine[] = "1.0.0.2";

// Engine folder = folder; engine path = folder + kEngineName. With a runtime manifest,
// the row also names "Microsoft.VC80.CRT.manifest" in the folder, as older rows did.
class CGetTestPath : public CGetPath {
 public:
  explicit CGetTestPath(std::string folder, bool withRuntimeManifest = false)
      : folder_(std::move(folder)), withRuntimeManifest_(withRuntimeManifest) {}
  void GetBaseFolder(std::string& out) const override { out = folder_; }
  void GetEngineFolder(std::string& out) const override { out = folder_; }
  void GetEnginePath(std::string& out) const override { out = folder_ + kEngineName; }
  void GetRuntimeManifestPath(std::string& out) const override;

 private:
  std::string folder_;
  bool withRuntimeManifest_;
};

UpdateSettings LoopbackSettings(uint16_t port, const std::string& engineFolder, bool withRuntimeManifest = false);
std::string LoopbackUrl(uint16_t port, const std::string& path);

// This build's engine update set (build/engine/update), served from site at the
// update server's paths, its manifest's URLs pointing at site.
void PublishEngineUpdateSet(FileSite& site);

// The engine stand-in built with the given version.
std::string TestEngineProgram(const std::string& version);
// Copies it into folder as the engine.
bool InstallEngine(const std::string& version, const std::string& folder);
// How many times the engine in folder was started.
int EngineStarts(const std::string& folder);
// The stand-in notes its start itself, a moment after it was launched: waits (at most
// 5 s) until folder shows count starts, and answers whether it does.
bool WaitForEngineStarts(const std::string& folder, int count);
// The bytes of an archive made by make_engine_archives.sh.
std::string EngineArchive(const std::string& name);
// The digest file of an archive, by the library's own chunked MD4.
std::string DigestOf(const std::string& archive);

std::string HttpOk(const std::string& body);
std::string HttpNotFound();
// One connection of the server reads a request and answers with response.
void Serve(ScriptedServer& server, const std::string& response);

// A manifest whose file section lists the engine (and, when given, further entries),
// with the package section's url and hash.
std::string EngineManifest(const std::string& version, const std::string& url, const std::string& hash,
                           const std::string& moreFiles = "", const std::string& packageUrl = "",
                           const std::string& packageHash = "");

// The service log's entries without their time stamps.
std::vector<std::string> ServiceLogLines();
// How many entries equal line.
int CountLogLines(const std::string& line);
