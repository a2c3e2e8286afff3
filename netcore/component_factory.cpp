/*
 * Maps type ids to new components with a count of 0, falling back to an optional extra creator for
 * unknown ids.
 */
#include "netcore/agent_layer.h"
#include "netcore/cdn_local_client_layer.h"
#include "netcore/component.h"
#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"
#include "netcore/http_client_layer.h"
#include "netcore/qos_context.h"
#include "netcore/stream_dispatcher.h"

namespace {
vmComponentCreator g_extraCreator = nullptr;
}

vmIUnknown* vmCreateComponent(uint32_t typeId) {
  switch (typeId) {
    case TID_TIMER:
      return new cpCTimer();
    case TID_MUTEX:
      return new cpCMutex();
    case TID_QOS_CONTEXT:
      return new cpCQoSContext();
    case TID_STREAM_DISPATCHER:
      return new nwCStreamDispatcher();
    case TID_AGENT_LAYER:
      // The cast picks the specific interface's base, so the caller can cast the result back to
      // that interface.
      return static_cast<vmIAgentLayer*>(new nwCAgentLayer());
    case TID_HTTP_CLIENT_LAYER:
      return static_cast<vmIHttpClientExLayer*>(new nwCHttpClientExLayer());
    case TID_CDN_LOCAL_CLIENT_LAYER:
      return static_cast<vmICDNLocalClientLayer*>(new nwCCDNLocalClientLayer());
    default:
      // The extra creator is consulted only for ids not listed above; with none set, unknown ids
      // give null.
      return g_extraCreator ? g_extraCreator(typeId) : nullptr;
  }
}

void vmSetExtraComponentCreator(vmComponentCreator creator) { g_extraCreator = creator; }
