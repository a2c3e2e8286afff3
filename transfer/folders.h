// Folder helpers shared by the job manager and the engine's folders.
#pragma once
#include <string>

// Backslashes for every "/", and a trailing backslash.
std::string NormaliseFolder(const std::string& folder);

// Makes sure a normalised folder (ending in "\") exists, creating every missing
// level from the left. False when it is empty or a level cannot be created.
bool EnsureFolderExists(const std::string& folder);
