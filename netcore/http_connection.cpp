/*
 * Gives every session the same steps for one HTTP exchange on top of the layer connection helpers.
 * Open attaches the listener to the layer only when the connection and its layer exist. Start
 * opens the URL or makes the connection fail on a later turn. Close detaches the listener before
 * letting the connection go, so the close it causes is not heard.
 */
#include "netcore/http_connection.h"

#include "netcore/qos_context.h"

vmIHttpClientExLayer* nwOpenHttpConnection(vmSmartPtr& connection, const nwConnectionSettings& settings,
                                           nwIHttpClientExEventListener* listener, int ctx) {
  // The top layer is the HTTP client layer pushed as TID_HTTP_CLIENT_LAYER, so the cast to its
  // interface holds; on null no listener is set.
  auto* layer = static_cast<vmIHttpClientExLayer*>(nwOpenLayerConnection(connection, settings, TID_HTTP_CLIENT_LAYER));
  if (layer) layer->SetListener(listener, ctx);
  return layer;
}

bool nwStartHttpGet(vmSmartPtr& connection, const std::string& url) {
  vmIHttpClientExLayer* layer = nwHttpLayerOf(connection);
  if (layer && vmSucceeded(layer->Open(url.c_str()))) return true;
  // The connection exists but the URL was refused (or it has no layer): FailLater turns this into
  // a failed attempt the session hears later, never inside this call.
  if (connection) connection.As<cpCQoSContext>()->FailLater();
  return false;
}

vmIHttpClientExLayer* nwHttpLayerOf(const vmSmartPtr& connection) {
  if (!connection) return nullptr;
  return static_cast<vmIHttpClientExLayer*>(connection.As<cpCQoSContext>()->GetTopLayer());
}

void nwCloseHttpConnection(vmSmartPtr& connection) {
  // Detaching first means the close done by nwReleaseConnection reaches no listener, so the
  // session may delete itself right after.
  if (vmIHttpClientExLayer* layer = nwHttpLayerOf(connection)) layer->SetListener(nullptr, 0);
  nwReleaseConnection(connection);
}
