#!/usr/bin/env bash
# Builds both plug-ins (and, unless FARROW_BUILD_TESTS=OFF, the tests and tools).
#   ./scripts/build.sh [release|asan|tsan|debug] [build tool arguments...]
# release (the default) builds into build/main; the other kinds into build/<kind>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/build-kind.sh"

kind=release
if [ $# -gt 0 ] && farrow_is_kind "$1"; then kind=$1; shift; fi
farrow_select_kind "$kind"
build=$farrow_build_dir

"$root/scripts/setup-deps.sh"
# Paths below the tree hash relative to it, so several build folders share one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
mkdir -p "$build"
cmake -G Ninja -S "$root" -B "$build" "${farrow_cmake_args[@]}" \
    -DFARROW_BUILD_TESTS="${FARROW_BUILD_TESTS:-ON}" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --parallel "$(nproc)" "$@"

for plugin in "Farrow Return" "Farrow Send"; do
    bundle=$(find "$build/plugin" -maxdepth 5 -type d -name "$plugin.vst3" 2>/dev/null | head -n 1 || true)
    [ -n "$bundle" ] && echo "built ($kind): $bundle"
done
