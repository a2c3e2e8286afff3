#include "tests/support/update_support.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/transfer/test_files.h"
#include "transfer/chunked_digest.h"
#include "transfer/service_log.h"

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void CGetTestPath::GetRuntimeManifestPath(std::string& out) const {
  out = withRuntimeManifest_ ? folder_ + "Microsoft.VC80.CRT.manifest" : std::string();
}

UpdateSettings LoopbackSettings(uint16_t port, const std::string& engineFolder, bool withRuntimeManifest) {
  UpdateSettings settings;
  settings.host = "127.0.0.1";
  settings.port = port;
  // The factory captures by value, so it outlives its arguments; each call builds a new
  // CGetTestPath.
  settings.newPathRow = [engineFolder, withRuntimeManifest] {
    return new CGetTestPath(engineFolder, withRuntimeManifest);
  };
  return settings;
}

std::string LoopbackUrl(uint16_t port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string TestEngineProgram(const std::string& version) {
  return TestProgramFolder() + "test_engine_" + version + ".exe";
}

bool InstallEngine(const std::string& version, const std::string& folder) {
  return CopyFileA(TestEngineProgram(version).c_str(), (folder + kEngineName).c_str(), FALSE) != FALSE;
}

int EngineStarts(const std::string& folder) {
  std::string text = ReadAll(folder + "started.txt");
  // Each start adds one line, so a missing file counts as 0 starts.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool WaitForEngineStarts(const std::string& folder, int count) {
  // Polls every 10 ms up to 500 times (about 5 s). It answers exact equality, so more starts than
  // count also fail.
  for (int i = 0; i < 500 && EngineStarts(folder) < count; ++i) Sleep(10);
  return EngineStarts(folder) == count;
}

std::string EngineArchive(const std::string& name) { return ReadAll(TestProgramFolder() + "engine_fixtures\\" + name); }

std::string DigestOf(const std::string& archive) {
  std::vector<uint8_t> digest =
      BuildChunkedDigestList(reinterpret_cast<const uint8_t*>(archive.data()), static_cast<int64_t>(archive.size()));
  return std::string(digest.begin(), digest.end());
}

std::string HttpOk(const std::string& body) {
  // For the body "abc" the header is Content-Length: 3.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void Serve(ScriptedServer& server, const std::string& response) {
  server.AddConnection({Peer::ReadRequest(), Peer::Send(response), Peer::Close()});
}

// Content-Length 9 matches the nine bytes of "not found".
std::string HttpNotFound() { return "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"; }

std::string EngineManifest(const std::string& version, const std::string& url, const std::string& hash,
                           const std::string& moreFiles, const std::string& packageUrl,
                           const std::string& packageHash) {
  // moreFiles is inserted verbatim after the engine entry, inside the file section.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update>\n  <file>\n    <" + std::string(kEngineName) +
         " ver=\"" + version + "\" url=\"" + url + "\" hash=\"" + hash + "\"/>\n" + moreFiles +
         "  </file>\n  <all>\n    <all url=\"" + packageUrl + "\" hash=\"" + packageHash +
         "\"/>\n  </all>\n</update>\n";
}

std::vector<std::string> ServiceLogLines() {
  std::string text = ReadAll(ServiceLogPath());
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    // Entries end in "\r\r\n", which is three characters, hence end + 3. Text after the last
    // separator is still one entry, and a trailing separator adds none.
    size_t end = text.find("\r\r\n", at);
    std::string entry = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t stamp = entry.find("] ");
    // Drops everything up to and including the first "] ", so "[t] started" gives "started"; an
    // entry without one is kept whole.
    lines.push_back(stamp == std::string::npos ? entry : entry.substr(stamp + 2));
    if (end == std::string::npos) break;
    at = end + 3;
  }
  return lines;
}

int CountLogLines(const std::string& line) {
  std::vector<std::string> lines = ServiceLogLines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

void PublishEngineUpdateSet(FileSite& site) {
  const std::string setPath = "/velmor/qztdownload/update/v3_32/";
  const std::string setFolder = TestProgramFolder() + "..\\engine\\update\\velmor\\qztdownload\\update\\v3_32\\";
  std::string manifest = FileText(setFolder + "qztdownload_updater_test.xml");
  const std::string base = QZT_ENGINE_UPDATE_BASE;
  const std::string here = site.Url("");
  // The search resumes after the inserted URL, so a URL that itself contains base is not scanned
  // again.
  for (size_t at = manifest.find(base); at != std::string::npos; at = manifest.find(base, at + here.size()))
    manifest.replace(at, base.size(), here);
  // Only the content is given, so every published file keeps the SiteFile defaults: no ETag,
  // ranges honoured, no redirect and no slow pieces.
  site.Put(setPath + "qztdownload_updater_test.xml", {manifest});
  for (const char* name : {"QZTDownloadV32.zip", "QZTDownloadV32.zip.md4", "QZTDownloadV32.7z", "QZTDownloadV32.7z.md4"})
    site.Put(setPath + name, {FileText(setFolder + name)});
}
