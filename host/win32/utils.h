// Process-entry helpers: the debugging console and the entry point's arguments as UTF-8.
#pragma once

#include <string>
#include <vector>

// Opens a new console and sends standard output and error to it.
void OpenDebugConsole();

// The command-line arguments after the program name, as UTF-8.
std::vector<std::string> CollectEntryArguments();

// UTF-16 to UTF-8; null, empty or invalid input (an unpaired surrogate) gives "".
std::string WideToUtf8(const wchar_t *utf16);
