// OLE for the UI thread: the shell's folder dialog and OLE picture loading need it.
#pragma once
#include <windows.h>

// Initialises OLE on the calling thread once; it is uninitialised when the program
// ends. FALSE when OLE cannot be started.
BOOL AfxOleInit();
