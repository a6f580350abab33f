#!/usr/bin/env bash
# Compile-checks the Windows sources of the host (host/win32) with the MinGW-w64 cross compiler.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cxx="${MINGW_CXX:-x86_64-w64-mingw32-g++}"
if ! command -v "$cxx" >/dev/null; then
  echo "check_win32: $cxx not found (Debian package g++-mingw-w64-x86-64)" >&2
  exit 1
fi

status=0
for source in "$root"/host/win32/*.cpp; do
  if ! "$cxx" -std=c++20 -municode -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
      -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -I"$root/host/win32" "$source"; then
    status=1
  fi
done
if ((status == 0)); then
  echo "check_win32: all Windows sources compile"
fi
exit $status
