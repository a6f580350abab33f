#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh <folder> [extra cmake args...]
# NORVIND_TARGETS limits the build to some targets (default: everything).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
jobs="${NORVIND_JOBS:-$(nproc)}"
# Let ccache reuse objects across clones in other folders (CI builds a fresh clone each time).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
targets=()
for t in ${NORVIND_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
