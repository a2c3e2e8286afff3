// Transitions of the system's state machines, for a debugging session. With the
// environment variable QZT_TRACE_STATES set when the process starts, every transition
// becomes one line "<machine> <object>: <from> -> <to>" on the debugger output
// (OutputDebugStringA; under Wine, WINEDEBUG=+debugstr shows it). Without it the call
// costs one test of a flag.
#pragma once

void cpTraceTransition(const char* machine, const void* object, const char* from, const char* to);
