#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Tests that open sockets run
# inside private network namespaces that the test network harness creates (needs root).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${FARROW_BUILD_DIR:-$root/build/main}"

FARROW_BUILD_TESTS=ON "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
