/*
 * Winsock wrappers for connection records: creating and freeing sockets, arming notifications, and
 * mapping Winsock errors.
 */
#include "netcore/socket_record.h"

vmResult cpMapSocketError(int wsaError) {
  // Only these six errors keep a code of their own; every other error becomes CP_E_FAIL.
  switch (wsaError) {
    case WSAENOTSOCK:
      return CP_E_NOTSOCK;
    case WSAECONNREFUSED:
      return CP_E_CONNREFUSED;
    case WSAEALREADY:
      return CP_E_ALREADY;
    case WSAENOBUFS:
      return CP_E_NOBUFS;
    case WSAEINPROGRESS:
      return CP_E_INPROGRESS;
    case WSAEWOULDBLOCK:
      return CP_E_WOULDBLOCK;
    default:
      return CP_E_FAIL;
  }
}

vmResult cpCreateSocket(cpSocketRecord*& record, cpSocketKind kind) {
  // A handle of 0 counts as no socket, as in a zero-filled record; a socket that is already live
  // is never replaced.
  if (record && record->handle != 0 && record->handle != INVALID_SOCKET) return CP_E_SOCKETEXISTS;
  if (!record) record = new cpSocketRecord{};
  record->kind = kind;
  record->handle = kind == SOCKET_KIND_TCP ? socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)
                                           : socket(AF_INET, SOCK_DGRAM, 0);
  if (record->handle == INVALID_SOCKET) {
    cpFreeSocketRecord(record);
    return CP_E_NOSOCKET;
  }
  if (kind == SOCKET_KIND_TCP) {
    // Linger is on with a zero timeout, so closing sends a reset and drops any unsent data.
    linger reset{1, 0};
    setsockopt(record->handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
  }
  return CP_OK;
}

void cpFreeSocketRecord(cpSocketRecord*& record) {
  delete record;
  record = nullptr;
}

vmResult cpArmSelect(const cpSocketRecord* record) {
  if (!record || record->handle == INVALID_SOCKET || !record->window || record->slot < 0) return CP_E_NOTSOCK;
  // Each slot has its own message number, so slot 5 notifies with message 1039; WSAAsyncSelect
  // also makes the socket non-blocking.
  int rc = WSAAsyncSelect(record->handle, record->window->hwnd, WM_SOCKET_NOTIFY_FIRST + record->slot,
                          FD_READ | FD_WRITE | FD_OOB | FD_CLOSE);
  return rc == 0 ? CP_OK : cpMapSocketError(WSAGetLastError());
}
