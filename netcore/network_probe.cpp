/*
 * Answers network presence through a replaceable function pointer that starts as the WinINet
 * check.
 */
#include "netcore/network_probe.h"

#include <windows.h>
#include <wininet.h>

namespace {

bool InternetConnected() {
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

cpNetworkProbe g_probe = InternetConnected;

}  // namespace

bool cpIsNetworkConnected() { return g_probe(); }

// Passing null restores the WinINet check.
void cpSetNetworkProbe(cpNetworkProbe probe) { g_probe = probe ? probe : InternetConnected; }
