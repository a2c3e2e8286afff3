// Opening and closing the connection of one HTTP exchange, as every session does it:
// a connection with the HTTP client layer on top and the session as its listener;
// at the end the listener is detached, the connection closed and handed to the
// garbage collector (the session may be inside one of its callbacks).
#pragma once
#include "netcore/http_client_layer.h"
#include "netcore/smart_ptr.h"

#include <string>

struct nwHttpConnectionSettings {
  int action;               // bandwidth action type
  uint32_t eventMask;
  int connectTimeoutSeconds;  // 0 leaves the connection's default
  int idleTimeoutSeconds;     // 0 leaves the connection's default
};

// Creates and prepares the connection into `connection` under the network lock; null
// when the layer cannot be pushed (the connection is then closed again).
vmIHttpClientExLayer* nwOpenHttpConnection(vmSmartPtr& connection, const nwHttpConnectionSettings& settings,
                                           nwIHttpClientExEventListener* listener, int ctx);
// Opens the URL on the connection's HTTP layer. A URL that cannot be opened (empty,
// not http) fails the connection as a refused connect would, on a later turn of the
// worker's loop and never inside this call: the session hears OnConnectFailed (when its
// mask asks for it) and OnClosed as for any failed attempt. False then.
bool nwStartHttpGet(vmSmartPtr& connection, const std::string& url);
// The HTTP layer on top of an open connection, or null.
vmIHttpClientExLayer* nwHttpLayerOf(const vmSmartPtr& connection);
// Detaches the listener, closes, defers the release and forgets the connection.
// Nothing happens when it is already empty.
void nwCloseHttpConnection(vmSmartPtr& connection);
