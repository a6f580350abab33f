#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over the program's own sources and fails on any finding.
# Needs a built folder for its compile_commands.json and generated headers:
#   tools/check_tidy.sh [build folder, default build-test] [area ...]
# The areas default to every source folder (app platform backend host tools); the analysis costs
# about seven CPU seconds a file, some 25 CPU minutes in all, so a file whose input (its source and
# the headers Ninja recorded for it) is unchanged since a clean analysis is skipped
# (tools/tidy_cached.py; a rerun on unchanged code takes seconds). Tests and generated code are never
# checked.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build-test}" && pwd)"
shift || true
areas="$(echo "${*:-app platform backend host tools}" | tr ' ' '|')"
jobs="${NORVIND_JOBS:-$(nproc)}"
CLANG_TIDY="$(command -v clang-tidy || command -v clang-tidy-14)"
export CLANG_TIDY
python3 "$here/tools/tidy_cached.py" "$here" "$build" "^$here/($areas)/[^\$]*\.cpp\$" \
  "^$here/(app|platform|backend|host|tools)/" "$jobs"
