// Host names are looked up without blocking a thread that holds the network lock: the
// look-up runs inside Winsock (WSAAsyncGetHostByName) and its answer arrives as a message
// on the socket window, where it is handed on under the lock. A numeric address needs no
// look-up and is answered at once by cpNumericAddress.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr UINT WM_HOST_LOOKUP_DONE = WM_USER + 200;  // wParam: Winsock's task, lParam: its result

// Called on the worker thread under the network lock; address is in network order, 0 when
// the name was not found. The callee may start another look-up or cancel none.
using cpHostLookupDone = void (*)(void* user, uint32_t address);

// The address of a dotted numeric host; false for a name.
bool cpNumericAddress(const char* host, uint32_t* address);
// Starts looking host up, to be answered through done on the socket window; the id of the
// look-up (never 0), or 0 when none could be started. Call under the network lock.
uint32_t cpStartHostLookup(const char* host, cpHostLookupDone done, void* user);
// The look-up's answer is not delivered (for an owner going away). Unknown ids are ignored.
void cpCancelHostLookup(uint32_t id);
// The socket window's handler of WM_HOST_LOOKUP_DONE, under the network lock.
void cpOnHostLookupDone(WPARAM task, LPARAM result);
