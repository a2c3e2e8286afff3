/*
 * Sets the update's production defaults and builds its manifest URL.
 */
#include "transfer/update_settings.h"

#include "transfer/engine_paths.h"

UpdateSettings::UpdateSettings()
    : host(kUpdateServerHost),
      port(kUpdateServerPort),
      newPathRow([] { return CreateDeploymentPath(kOwnDeployment); }) {}

std::string UpdateSettings::ManifestUrl() const {
  std::string authority = port == 80 ? host : host + ":" + std::to_string(port);
  return "http://" + authority + kUpdateManifestPath;
}
