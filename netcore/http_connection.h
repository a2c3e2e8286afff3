// The connection of one HTTP exchange, as every session opens and closes it: the
// layer connection of layer_connection.h with the HTTP client layer on top and the
// session as its listener, detached again before the connection is let go.
#pragma once
#include "netcore/http_client_layer.h"
#include "netcore/layer_connection.h"
#include "netcore/smart_ptr.h"

#include <string>

// Opens the layer connection and attaches the listener; null as nwOpenLayerConnection.
vmIHttpClientExLayer* nwOpenHttpConnection(vmSmartPtr& connection, const nwConnectionSettings& settings,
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
