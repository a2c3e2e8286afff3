// Shared by the direct-download session tests: the network core on the test thread, a
// fresh folder per test, job file lists, and HTTP answers for the scripted server.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/netcore_harness.h"
#include "tests/support/scripted_server.h"
#include "transfer/job_file_entry.h"

class SessionTest : public ::testing::Test {
 protected:
  SessionTest();
  ~SessionTest() override;

  // "http://127.0.0.1:<port><path>"
  static std::string Url(const ScriptedServer& server, const std::string& path);
  // One job file per URL list, all in the test's folder.
  std::vector<JobFileEntry> Files(const std::vector<std::string>& urlLists) const;
  std::string PathOf(const std::string& name) const { return folder_ + name; }
  std::string ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::string& bytes) const;

  NetcoreHarness net_;
  std::string folder_;
};

// "HTTP/1.1 <status>\r\n<headers>Content-Length: <n>\r\n\r\n<body>"
std::string HttpAnswer(const std::string& status, const std::string& body, const std::string& headers = "");
// The same without a Content-Length header.
std::string HttpAnswerWithoutLength(const std::string& status, const std::string& body);
