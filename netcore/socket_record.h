// The socket record and the thin Winsock wrappers every connection uses.
#pragma once
#include <winsock2.h>

#include <cstdint>

#include "netcore/result_codes.h"

// An IPv4 address exactly as gethostbyname gives it (network order) and a port in host
// order; the socket layer converts the port.
struct NetAddress {
  uint32_t address;
  uint16_t port;
};

// What the registry's socket window is to the records registered with it.
struct cpWindowRecord {
  HWND hwnd;
  uintptr_t reserved;
};

enum cpSocketKind : uint32_t { SOCKET_KIND_TCP = 0, SOCKET_KIND_UDP = 1 };

struct cpSocketRecord {
  SOCKET handle;
  uint32_t kind;
  sockaddr_in address;
  int addressLength;
  u_long nonBlocking;
  int slot;  // 0-63 while registered, -1 after
  cpWindowRecord* window;
};

// Message numbers of the registry's socket window.
constexpr UINT WM_SOCKET_CONNECTION_EVENT = WM_USER + 9;  // 1033: wParam slot, lParam event
constexpr UINT WM_SOCKET_NOTIFY_FIRST = WM_USER + 10;     // 1034 + slot
constexpr int kSocketSlots = 64;
constexpr UINT WM_SOCKET_NOTIFY_LAST = WM_SOCKET_NOTIFY_FIRST + kSocketSlots - 1;

// The error of the Winsock call that just failed, as a network-core code.
vmResult cpMapSocketError(int wsaError);

// Creates a socket of the given kind into record (allocating a zero-filled record when
// there is none). TCP sockets reset on close instead of lingering. On failure the
// record is freed and set to null, and CP_E_NOSOCKET is answered.
vmResult cpCreateSocket(cpSocketRecord*& record, cpSocketKind kind);
void cpFreeSocketRecord(cpSocketRecord*& record);

// Asks Winsock again for read, write, out-of-band and close notifications.
vmResult cpArmSelect(const cpSocketRecord* record);
