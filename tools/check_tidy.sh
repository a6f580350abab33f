#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over the program's own sources and fails on any finding.
# Needs a built folder for its compile_commands.json and generated headers:
#   tools/check_tidy.sh [build folder, default build-test] [area ...]
# The areas default to every source folder (app platform backend host tools); the analysis costs
# about seven CPU seconds a file, some 25 CPU minutes in all, so a file whose input (its source and
# the headers Ninja recorded for it) is unchanged since a clean analysis is skipped
# (tools/tidy_cached.py; a rerun on unchanged code takes seconds). Tests and generated code are never
# checked. With NORVIND_TIDY_RECORD=1 a run over every area that finds nothing records the inputs it
# saw in tools/tidy_clean.txt: commit it, and a clone with an empty cache (CI) analyses only what
# has changed since.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build-test}" && pwd)"
shift || true
if [ "${NORVIND_TIDY_RECORD:-}" = 1 ] && [ $# -gt 0 ]; then
  echo "check_tidy.sh: NORVIND_TIDY_RECORD=1 records a run over every area; name no areas" >&2
  exit 2
fi
areas="$(echo "${*:-app platform backend host tools}" | tr ' ' '|')"
jobs="${NORVIND_JOBS:-$(nproc)}"
CLANG_TIDY="$(command -v clang-tidy || command -v clang-tidy-14)"
export CLANG_TIDY
python3 "$here/tools/tidy_cached.py" "$here" "$build" "^$here/($areas)/[^\$]*\.cpp\$" \
  "^$here/(app|platform|backend|host|tools)/" "$jobs"
