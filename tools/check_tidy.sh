#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over the program's own sources and fails on any finding.
# Needs a built folder for its compile_commands.json and generated headers:
#   tools/check_tidy.sh [build folder, default build-test] [area ...]
# The areas default to every source folder (app platform backend host tools); the analysis costs
# about seven CPU seconds a file, some 22 CPU minutes in all. Tests and generated code are never
# checked.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build-test}" && pwd)"
shift || true
areas="$(echo "${*:-app platform backend host tools}" | tr ' ' '|')"
jobs="${NORVIND_JOBS:-$(nproc)}"
tidy="$(command -v run-clang-tidy || command -v run-clang-tidy-14)"

db="$(mktemp -d)"
trap 'rm -rf "$db"' EXIT
# Clang has no -fcoroutines (GCC's switch; clang enables coroutines with C++20 alone).
python3 - "$build/compile_commands.json" "$db/compile_commands.json" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
for e in entries:
    if "command" in e:
        e["command"] = e["command"].replace(" -fcoroutines", "")
    if "arguments" in e:
        e["arguments"] = [a for a in e["arguments"] if a != "-fcoroutines"]
json.dump(entries, open(sys.argv[2], "w"))
PY

if ! "$tidy" -quiet -p "$db" -j "$jobs" -header-filter="^$here/(app|platform|backend|host|tools)/" \
  "^$here/($areas)/[^\$]*\.cpp\$" > "$db/tidy.log" 2>&1; then
  grep -v '^clang-tidy\|^/usr/bin/clang-tidy\|warnings\? generated\.$\|^Suppressed \|^Use -header-filter\|^$' "$db/tidy.log"
  exit 1
fi
echo "clang-tidy: no findings in $areas"
