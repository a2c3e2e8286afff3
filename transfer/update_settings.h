// Where the engine update finds its server and its folders. The defaults are the
// production ones: the update server the build names and deployment 12's engine folder.
// Tests point the update at a loopback server and at a folder of their own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "transfer/server_hosts.h"

class CGetPath;

constexpr char kUpdateManifestPath[] = "/velmor/qztdownload/update/v3_32/qztdownload_updater_test.xml";

struct UpdateSettings {
  UpdateSettings();

  std::string host;
  uint16_t port;
  // Makes a new path row, which the caller deletes.
  std::function<CGetPath*()> newPathRow;

  // "http://host[:port]" and the manifest path; the port only when it is not 80.
  std::string ManifestUrl() const;
};
