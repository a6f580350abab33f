#!/usr/bin/env bash
# Style checks: every tracked C++ file follows .clang-format, and qmllint finds nothing in the app's
# QML modules. tools/check_style.sh [build folder] (default build-test; configured when missing).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build="${1:-build-test}"

echo "== clang-format =="
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== qmllint =="
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# qmllint fails only on warnings; infos count as findings too.
if ! lint="$(cmake --build "$build" --target all_qmllint 2>&1)" \
   || grep -qE '^(Warning|Info|Error):' <<<"$lint"; then
  grep -E '^(Warning|Info|Error):|^[^[]' <<<"$lint" >&2 || true
  echo "qmllint reported findings." >&2
  exit 1
fi
echo "No findings."
