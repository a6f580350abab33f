// Process-entry helpers.
#include "utils.h"

#include "engine_windows.h"

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>
#include <shellapi.h>
#include <windows.h>

void OpenDebugConsole()
{
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    NorvindSyncOutputStreams();
}

std::vector<std::string> CollectEntryArguments()
{
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr)
        return {};
    std::vector<std::string> arguments;
    // The program name is not an argument of the entry point.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(WideToUtf8(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

std::string WideToUtf8(const wchar_t *utf16)
{
    if (utf16 == nullptr)
        return {};
    // The length includes the terminator; an unpaired surrogate makes the request fail.
    const int length
        = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string utf8(static_cast<size_t>(length - 1), '\0');
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16,
        static_cast<int>(std::wcslen(utf16)), utf8.data(), length - 1, nullptr, nullptr);
    if (converted == 0)
        return {};
    return utf8;
}
