// The entry point's arguments on this machine: the command-line arguments after the program name,
// as UTF-8, and the strict UTF-16 to UTF-8 conversion they share with the Windows side.
#pragma once

#include <string>
#include <vector>

namespace norvind::host {

// UTF-16 to UTF-8; null, empty or invalid input (an unpaired surrogate) gives "".
std::string WideToUtf8(const char16_t *utf16);

// argv[1..argc-1] as UTF-8, in order; an argument that is not valid UTF-8 becomes "" in its place.
std::vector<std::string> CollectEntryArguments(int argc, const char *const *argv);

} // namespace norvind::host
