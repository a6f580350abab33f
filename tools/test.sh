#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. The one build runs the tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, so CI builds the sources once.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash tools/setup.sh
# The benchmarks are built in a Release folder of their own (README.md), not in this one.
bash tools/build.sh build-test -DCMAKE_BUILD_TYPE=Debug -DNORVIND_SANITIZE=ON -DNORVIND_SHARED_LIBS=ON \
  -DNORVIND_BUILD_BENCH=OFF
ctest --test-dir build-test --output-on-failure -j "${NORVIND_JOBS:-$(nproc)}"
