#include "netcore/http_connection.h"

#include "netcore/cp_mutex.h"
#include "netcore/garbage_collector.h"
#include "netcore/qos.h"
#include "netcore/qos_context.h"

vmIHttpClientExLayer* nwOpenHttpConnection(vmSmartPtr& connection, const nwHttpConnectionSettings& settings,
                                           nwIHttpClientExEventListener* listener, int ctx) {
  cpCQoS* registry = cpCQoS::Instance();
  if (!registry) return nullptr;
  cpCLockGuard guard(registry->NetworkLock().As<cpCMutex>());
  connection.CreateInstance(TID_QOS_CONTEXT);
  auto* c = connection.As<cpCQoSContext>();
  c->Open(settings.action, settings.eventMask, nullptr);
  if (settings.connectTimeoutSeconds) c->SetOption(QOS_OPTION_CONNECT_TIMEOUT, &settings.connectTimeoutSeconds);
  if (settings.idleTimeoutSeconds) c->SetOption(QOS_OPTION_IDLE_TIMEOUT, &settings.idleTimeoutSeconds);
  if (!vmSucceeded(c->PushLayer(TID_HTTP_CLIENT_LAYER))) {
    nwCloseHttpConnection(connection);
    return nullptr;
  }
  vmIHttpClientExLayer* layer = nwHttpLayerOf(connection);
  layer->SetListener(listener, ctx);
  return layer;
}

bool nwStartHttpGet(vmSmartPtr& connection, const std::string& url) {
  vmIHttpClientExLayer* layer = nwHttpLayerOf(connection);
  if (layer && vmSucceeded(layer->Open(url.c_str()))) return true;
  if (connection) connection.As<cpCQoSContext>()->FailLater();
  return false;
}

vmIHttpClientExLayer* nwHttpLayerOf(const vmSmartPtr& connection) {
  if (!connection) return nullptr;
  return static_cast<vmIHttpClientExLayer*>(connection.As<cpCQoSContext>()->GetTopLayer());
}

void nwCloseHttpConnection(vmSmartPtr& connection) {
  if (!connection) return;
  vmSmartPtr closing = connection;
  connection.Reset();
  if (vmIHttpClientExLayer* layer = nwHttpLayerOf(closing)) layer->SetListener(nullptr, 0);
  closing.As<cpCQoSContext>()->Close();
  if (vmCGarbageCollector* gc = vmCGarbageCollector::Instance()) gc->DeferRelease(closing);
}
