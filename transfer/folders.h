// Folder helpers: the one way the library, the sessions, the archives and the service
// log make the folders they write into.
#pragma once
#include <string>

// Backslashes for every "/", and a trailing backslash.
std::string NormaliseFolder(const std::string& folder);

// Makes sure a normalised folder (ending in "\") exists, creating every missing
// level from the left. False when it is empty or does not exist afterwards.
bool EnsureFolderExists(const std::string& folder);

// Creates one folder level when it is missing; true when it exists afterwards.
bool CreateFolderIfMissing(const std::string& folder);

// Creates every missing folder above the last "/" or "\" of path; true when the
// innermost one exists afterwards.
bool CreateParentFolders(const std::string& path);
