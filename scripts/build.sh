#!/usr/bin/env bash
# Builds both plug-ins (and, unless FARROW_BUILD_TESTS=OFF, the tests and tools) into build/main.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${FARROW_BUILD_DIR:-$root/build/main}"

"$root/scripts/setup-deps.sh"
# Paths below the tree hash relative to it, so several build folders share one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
mkdir -p "$build"
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DFARROW_BUILD_TESTS="${FARROW_BUILD_TESTS:-ON}" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --parallel "$(nproc)" "$@"

for plugin in "Farrow Return" "Farrow Send"; do
    bundle=$(find "$build/vst3" -maxdepth 5 -type d -name "$plugin.vst3" | head -n 1)
    [ -n "$bundle" ] && echo "built: $bundle"
done
