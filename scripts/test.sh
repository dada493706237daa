#!/usr/bin/env bash
# Installs what is missing, builds everything of one build kind and runs every test of it.
#   ./scripts/test.sh [release|asan|tsan|debug] [ctest arguments...]
#   ./scripts/test.sh all    the Windows modules, every kind in turn, then each fuzz target for a
#                            bounded time (FARROW_FUZZ_SECONDS, default 60); what CI runs
#   ./scripts/test.sh windows [ctest arguments...]
#                            builds the Windows modules (scripts/build-windows.sh) and runs only
#                            the tests of them under Wine (ctest label windows, release build)
# Tests that open sockets run inside private network namespaces that the test network harness
# creates (needs root). The sanitizer kinds stop a test at the first report and fail it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/build-kind.sh"

if [ "${1:-}" = windows ]; then
    shift
    "$root/scripts/build-windows.sh"
    exec "$root/scripts/test.sh" release -L windows "$@"
fi

if [ "${1:-}" = all ]; then
    shift
    failed=()
    # The Windows modules first: the release kind then has their tests under Wine among its own
    # (the release build takes them in whenever the Windows build is there).
    start=$(date +%s)
    "$root/scripts/build-windows.sh" || failed+=(windows-build)
    echo "build (windows): $(( $(date +%s) - start )) s"
    for kind in release debug asan tsan; do
        start=$(date +%s)
        "$root/scripts/test.sh" "$kind" "$@" || failed+=("$kind")
        echo "test ($kind): $(( $(date +%s) - start )) s"
    done
    if [ -x "$root/scripts/fuzz.sh" ]; then
        "$root/scripts/fuzz.sh" all "${FARROW_FUZZ_SECONDS:-60}" || failed+=(fuzz)
    fi
    if [ ${#failed[@]} -gt 0 ]; then
        # A long log shows only its end: name every failed test again here.
        for kind in release debug asan tsan; do
            farrow_select_kind "$kind"
            list="$farrow_build_dir/Testing/Temporary/LastTestsFailed.log"
            case " ${failed[*]} " in *" $kind "*) ;; *) continue ;; esac
            [ -s "$list" ] && sed "s/^/failed test ($kind): /" "$list" >&2
        done
        echo "failed: ${failed[*]}" >&2
        exit 1
    fi
    echo "all build kinds and fuzz runs passed"
    exit 0
fi

kind=release
if [ $# -gt 0 ] && farrow_is_kind "$1"; then kind=$1; shift; fi
farrow_select_kind "$kind"

FARROW_BUILD_TESTS=ON "$root/scripts/build.sh" "$kind"

# The sanitizer runtime options, shared with scripts/fuzz.sh.
source "$root/scripts/sanitizer-env.sh"

cd "$farrow_build_dir"
echo "test ($kind): $farrow_build_dir"
ctest --output-on-failure --parallel "$(nproc)" "$@"
