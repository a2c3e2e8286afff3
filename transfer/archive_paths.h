// Where archive entries may go. Update archives come over plain HTTP and are unpacked
// by an elevated program, so an entry name must never reach outside its folder.
#pragma once
#include <string>

// False for an empty name, an absolute one ("/" or "\" first), one with a colon (a
// drive letter or a stream name), and one with a ".." component between "/" or "\"
// separators. A component made only of dots and spaces counts as ".." when it has two
// dots or more, since Windows drops trailing dots and spaces from names.
bool IsSafeEntryName(const std::string& name);
