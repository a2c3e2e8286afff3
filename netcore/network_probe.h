// Whether the PC has a network connection at all, as WinINet sees it. The downloaders
// watch it once a second, and the engine update tells a dead network from a dead
// server by it. Tests replace the probe to play a network that comes and goes.
#pragma once

using cpNetworkProbe = bool (*)();

bool cpIsNetworkConnected();
// Installs a replacement probe; null restores the real one.
void cpSetNetworkProbe(cpNetworkProbe probe);
