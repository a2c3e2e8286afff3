// Programs the tests start indirectly (the engine the library launches, an installer the
// launcher runs) and must end themselves.
#pragma once

// Ends every running process whose file name is exeName (case-insensitive), waiting at
// most 5 s for each; the number ended.
int KillProcessesNamed(const char* exeName);
// Whether a process with that file name runs.
bool ProcessRuns(const char* exeName);
