// The version text a program carries in its version resource: what the engine update
// compares with the version the manifest names.
#pragma once
#include <string>

// The "FileVersion" string of the file's version resource, in the language and code
// page of its first translation (or the user's language with Unicode when it has not
// exactly one). Empty when the file, the resource or the string is missing.
std::string ReadFileVersion(const std::string& path);
