/*
 * Opens a connection with one protocol layer on top and releases it again. Opening creates the
 * connection object, opens it with the bandwidth action and event mask, applies any non-zero
 * timeouts and pushes the layer, all under the network lock. Releasing clears the caller's
 * pointer, closes the connection and defers the final release to the garbage collector.
 */
#include "netcore/layer_connection.h"

#include "netcore/cp_mutex.h"
#include "netcore/garbage_collector.h"
#include "netcore/qos.h"
#include "netcore/qos_context.h"

vmIUnknown* nwOpenLayerConnection(vmSmartPtr& connection, const nwConnectionSettings& settings, uint32_t layerType) {
  cpCQoS* registry = cpCQoS::Instance();
  if (!registry) return nullptr;
  // The lock is held from creation through the layer push so the worker's callbacks never see a
  // half-prepared connection.
  cpCLockGuard guard(registry->NetworkLock().As<cpCMutex>());
  connection.CreateInstance(TID_QOS_CONTEXT);
  auto* c = connection.As<cpCQoSContext>();
  c->Open(settings.action, settings.eventMask, nullptr);
  if (settings.connectTimeoutSeconds) c->SetOption(QOS_OPTION_CONNECT_TIMEOUT, &settings.connectTimeoutSeconds);
  if (settings.idleTimeoutSeconds) c->SetOption(QOS_OPTION_IDLE_TIMEOUT, &settings.idleTimeoutSeconds);
  if (!vmSucceeded(c->PushLayer(layerType))) {
    // A connection whose layer cannot be pushed is released again and the caller's pointer is left
    // empty.
    nwReleaseConnection(connection);
    return nullptr;
  }
  return c->GetTopLayer();
}

void nwReleaseConnection(vmSmartPtr& connection) {
  if (!connection) return;
  vmSmartPtr closing = connection;
  // The caller's pointer is cleared before Close, so any callback running inside Close already
  // finds the connection gone.
  connection.Reset();
  closing.As<cpCQoSContext>()->Close();
  // The local reference keeps the connection alive until the collector takes it, because the
  // caller may be inside one of its callbacks.
  if (vmCGarbageCollector* gc = vmCGarbageCollector::Instance()) gc->DeferRelease(closing);
}
