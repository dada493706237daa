#!/usr/bin/env bash
# Measures what the plug-ins cost and prints one table, each figure next to its floor measured
# in the same run:
#   - processBlock per frame, Return and Send, at 44.1, 48 and 96 kHz; the floors are a bare
#     stereo linear reader over an int16 ring (Return) and a bare mix, gain, linear resampler and
#     16-bit conversion (Send);
#   - each instance's network thread in per cent of one core, searching, streaming and with
#     16 + 16 instances in one process, from the thread's own CPU clock; the floor is a bare
#     thread that waits 2 ms per turn on one socket (beside a streaming Return it also decodes
#     50 Opus packets a second);
#   - the time from instantiation to the first Discover and from Announce to connected;
#   - the memory per instance.
#
#   ./scripts/bench.sh [build tool arguments...]     e.g. ./scripts/bench.sh -j3
#
# Builds the benchmarks of the Release build (FARROW_BUILD_DIR or build/main) first. What opens
# sockets runs inside the private test network (needs root), the device emulator in its device
# side. Each processBlock figure is the best of nine repetitions, taken in random order with
# those of its floor, so that a busy machine disturbs both alike. The raw results stay in <build>/bench/*.json. FARROW_BENCH_WINDOW_S sets the seconds of
# each CPU window (default 5). Takes about two minutes once built.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${FARROW_BUILD_DIR:-$root/build/main}"
out="$build/bench"

if [ "$(id -u)" -ne 0 ]; then
    echo "bench: the test network needs root (run it with sudo)" >&2
    exit 2
fi

start=$(date +%s.%N)
FARROW_BUILD_DIR="$build" "$root/scripts/build.sh" release "$@" --target \
    return_process_block_bench send_path_bench network_thread_bench farrow_device_emulator > /dev/null

mkdir -p "$out"
testnet="$root/tools/testnet/testnet.sh"
json=(--benchmark_format=json --benchmark_repetitions=9 --benchmark_min_time=0.2
      --benchmark_enable_random_interleaving=true)

echo "bench: processBlock, Return (in the test network)" >&2
"$testnet" "$build/bench/processor/return_process_block_bench" "${json[@]}" \
    --benchmark_filter='connectedProcessBlock|bareReader' > "$out/return.json"

echo "bench: processBlock, Send" >&2
"$build/bench/send/send_path_bench" "${json[@]}" > "$out/send.json"

echo "bench: network threads (in the test network, about a minute)" >&2
"$testnet" "$build/bench/network/network_thread_bench" --benchmark_format=json > "$out/network.json"

status=0
python3 "$root/scripts/bench-table.py" "$out/return.json" "$out/send.json" "$out/network.json" || status=$?
awk -v start="$start" -v end="$(date +%s.%N)" 'BEGIN { printf "\nbench: %.0f s\n", end - start }'
exit "$status"
