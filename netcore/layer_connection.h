// Opening and closing a connection with one protocol layer on top, as every client of
// the network core does it: create, open, set the timeouts, push the layer; at the end
// forget it, close it and hand it to the garbage collector, because the client may be
// inside one of the connection's own callbacks.
#pragma once
#include <cstdint>

#include "netcore/smart_ptr.h"

struct nwConnectionSettings {
  int action;  // bandwidth action type
  uint32_t eventMask;
  int connectTimeoutSeconds;  // 0 leaves the connection's default
  int idleTimeoutSeconds;     // 0 leaves the connection's default
};

// Creates and prepares the connection into `connection` under the network lock and
// answers its top layer (the layer's specific interface); null when the network core
// is not running or the layer cannot be pushed (the connection is then let go again).
vmIUnknown* nwOpenLayerConnection(vmSmartPtr& connection, const nwConnectionSettings& settings, uint32_t layerType);

// Forgets the connection, closes it and defers its release. The client detaches its
// listener from the layer first. Nothing happens when it is already empty.
void nwReleaseConnection(vmSmartPtr& connection);
