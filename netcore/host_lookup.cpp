#include "netcore/host_lookup.h"

#include <winsock2.h>

#include <cstring>
#include <memory>
#include <vector>

#include "netcore/qos.h"

namespace {

struct Lookup {
  uint32_t id;
  HANDLE task;
  cpHostLookupDone done;  // null once cancelled
  void* user;
  char answer[MAXGETHOSTSTRUCT];  // Winsock writes here until its message is posted
};

// Under the network lock. A cancelled look-up whose cancel came too late stays until its
// message arrives: Winsock may still be writing its answer.
std::vector<std::unique_ptr<Lookup>> g_lookups;
uint32_t g_nextId = 1;

}  // namespace

bool cpNumericAddress(const char* host, uint32_t* address) {
  if (!host || !*host) return false;
  unsigned long a = inet_addr(host);
  if (a == INADDR_NONE) return false;
  *address = static_cast<uint32_t>(a);
  return true;
}

uint32_t cpStartHostLookup(const char* host, cpHostLookupDone done, void* user) {
  cpCQoS* registry = cpCQoS::Instance();
  if (!registry || !host || !*host || !done) return 0;
  auto lookup = std::make_unique<Lookup>();
  lookup->id = g_nextId++;
  if (g_nextId == 0) g_nextId = 1;
  lookup->done = done;
  lookup->user = user;
  lookup->task = WSAAsyncGetHostByName(registry->Window(), WM_HOST_LOOKUP_DONE, host, lookup->answer,
                                       sizeof lookup->answer);
  if (!lookup->task) return 0;
  g_lookups.push_back(std::move(lookup));
  return g_lookups.back()->id;
}

void cpCancelHostLookup(uint32_t id) {
  for (auto it = g_lookups.begin(); it != g_lookups.end(); ++it) {
    if ((*it)->id != id) continue;
    if (WSACancelAsyncRequest((*it)->task) == 0) {
      g_lookups.erase(it);
    } else {
      (*it)->done = nullptr;  // answered already: its message frees it
    }
    return;
  }
}

void cpOnHostLookupDone(WPARAM task, LPARAM result) {
  for (auto it = g_lookups.begin(); it != g_lookups.end(); ++it) {
    if ((*it)->task != reinterpret_cast<HANDLE>(task)) continue;
    std::unique_ptr<Lookup> lookup = std::move(*it);
    g_lookups.erase(it);
    if (!lookup->done) return;
    uint32_t address = 0;
    const hostent* host = reinterpret_cast<const hostent*>(lookup->answer);
    if (WSAGETASYNCERROR(result) == 0 && host->h_addr_list && host->h_addr_list[0])
      std::memcpy(&address, host->h_addr_list[0], sizeof address);
    lookup->done(lookup->user, address);
    return;
  }
}
