/*
 * Gives each session test its own folder under the system temp path, named by process id and a
 * per-process counter. The folder is emptied when the fixture is built and removed again when it
 * is destroyed. Job file lists point into that folder, and ReadFile and WriteFile reach its files
 * by bare name through PathOf. The free functions build raw HTTP/1.1 responses for the scripted
 * server to send back.
 */
#include "tests/transfer/session_fixture.h"

#include <windows.h>

#include <fstream>
#include <iterator>

namespace {

// Raised once per fixture built, so two fixtures in one process get distinct folders, e.g.
// "...-1\" and then "...-2\".
int g_folderCounter = 0;

// Removes a folder and everything in it.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  // folder always ends in "\", so folder + "*" matches every entry inside it.
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + "\\");
      } else {
        // A read-only file would make DeleteFileA fail, so its attributes are reset first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  // RemoveDirectoryA only removes an empty folder, so it runs after every entry has been deleted;
  // failures are ignored.
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

SessionTest::SessionTest() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // Wine reuses process ids between runs: the folder is emptied before use.
  folder_ = std::string(base) + "qzt-session-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++g_folderCounter) + "\\";
  RemoveTree(folder_);
  CreateDirectoryA(folder_.c_str(), nullptr);
}

SessionTest::~SessionTest() { RemoveTree(folder_); }

std::string SessionTest::Url(const ScriptedServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

std::vector<JobFileEntry> SessionTest::Files(const std::vector<std::string>& urlLists) const {
  std::vector<JobFileEntry> files;
  for (const std::string& urls : urlLists) {
    JobFileEntry f;
    f.urls = urls;
    f.folder = folder_;
    f.fileName = urls.substr(urls.rfind('/') + 1);
    // snprintf cuts the text to the fixed jobName array and keeps it null-terminated.
    std::snprintf(f.jobName, sizeof f.jobName, "%s", "test job");
    files.push_back(f);
  }
  return files;
}

std::string SessionTest::ReadFile(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  // A missing file leaves the stream failed, and the result is then "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SessionTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary);
  // The default ofstream mode truncates an existing file before writing.
  out << bytes;
}

std::string HttpAnswer(const std::string& status, const std::string& body, const std::string& headers) {
  // Each header passed in must end in "\r\n" because Content-Length follows it directly; e.g.
  // ("200 OK", "abc") gives "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc".
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string HttpAnswerWithoutLength(const std::string& status, const std::string& body) {
  // No length is sent, so the client must find the end of the body some other way, such as the
  // connection closing.
  return "HTTP/1.1 " + status + "\r\n\r\n" + body;
}
