#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/) of the asan build kind for a bounded time.
#   ./scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   ./scripts/fuzz.sh all SECONDS [libFuzzer options...]    every target at once, one process each
# Targets: packet announce return_reception state_return state_send.
#
# Builds what is needed first (./scripts/build.sh asan; FARROW_BUILD_DIR picks another folder).
# Each run starts from a fresh scratch copy of fuzz/corpus/TARGET (the seeds in the repository are
# never written to) in <build>/fuzz-runs/TARGET/corpus, logs to <build>/fuzz-runs/TARGET/log.txt
# and saves the input of a finding in <build>/fuzz-artifacts/TARGET/. Every target runs with the
# network cut off (fuzz/run-offline.sh): some build a Transport, which broadcasts.
# Exits non-zero on a finding and prints the path of the input that caused it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/build-kind.sh"

all_targets=(packet announce return_reception state_return state_send component_state)

usage() {
    echo "usage: fuzz.sh TARGET|all SECONDS [libFuzzer options...]" >&2
    echo "targets: ${all_targets[*]}" >&2
    exit 2
}

[ $# -ge 2 ] || usage
which=$1
seconds=$2
shift 2
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

if [ "$which" = all ]; then
    targets=("${all_targets[@]}")
else
    case " ${all_targets[*]} " in *" $which "*) targets=("$which") ;; *) usage ;; esac
fi

# The longest input each target is given: above its largest seed, below what makes it slow.
max_len() {
    case "$1" in
        packet) echo 1500 ;;
        announce) echo 2048 ;;
        return_reception) echo 4096 ;;
        state_return | state_send) echo 8192 ;;
    esac
}

# Options of one target. Every decoded Opus packet touches thousands of the codec's counters, and
# the entropic schedule's bookkeeping of them takes most of the time: without it the reception
# target runs about four times as many inputs and covers more.
target_options() {
    case "$1" in
        return_reception) echo -entropic=0 ;;
    esac
}

dictionary() {
    case "$1" in
        state_return | state_send) echo "$root/fuzz/dictionaries/state.dict" ;;
        announce) echo "$root/fuzz/dictionaries/announce.dict" ;;
    esac
}

farrow_select_kind asan
build=$farrow_build_dir
binaries=()
for t in "${targets[@]}"; do binaries+=("fuzz_$t"); done
"$root/scripts/build.sh" asan --target "${binaries[@]}"

source "$root/scripts/sanitizer-env.sh"

# Seconds one input may take. Far above any real input's time; the machine stalls now and then
# for many seconds (network namespaces of other tests coming and going), which is why a timeout
# also counts only when its input times out again on its own.
timeout=60

# Starts one target in the background; its pid goes into pids[target].
declare -A pids
start() { # target
    local t=$1
    shift
    local work="$build/fuzz-runs/$t"
    local artifacts="$build/fuzz-artifacts/$t"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$artifacts"
    cp "$root/fuzz/corpus/$t"/* "$work/corpus/"

    local options=(-max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout="$timeout"
                   -print_final_stats=1 -artifact_prefix="$artifacts/")
    local dict
    dict=$(dictionary "$t")
    [ -n "$dict" ] && options+=(-dict="$dict")
    # shellcheck disable=SC2207 # the options hold no spaces
    options+=($(target_options "$t"))

    "$root/fuzz/run-offline.sh" "$build/fuzz/fuzz_$t" "${options[@]}" "$@" "$work/corpus" \
        > "$work/log.txt" 2>&1 &
    pids[$t]=$!
}

for t in "${targets[@]}"; do
    start "$t" "$@"
done
echo "fuzz: ${targets[*]} for $seconds s each (logs in $build/fuzz-runs/)"

stat_of() { # log name
    sed -n "s/^stat::$2: *//p" "$1" | tail -n 1
}

# Whether the input of a timeout runs through on its own, within the time limit.
runs_through() { # target input
    "$root/fuzz/run-offline.sh" "$build/fuzz/fuzz_$1" -timeout="$timeout" -runs=1 "$2" \
        > "$build/fuzz-runs/$1/timeout-replay.txt" 2>&1
}

failed=()
for t in "${targets[@]}"; do
    status=0
    wait "${pids[$t]}" || status=$?
    log="$build/fuzz-runs/$t/log.txt"
    seeds=$(find "$root/fuzz/corpus/$t" -type f | wc -l)
    corpus=$(find "$build/fuzz-runs/$t/corpus" -type f | wc -l)
    runs=$(stat_of "$log" number_of_executed_units)
    speed=$(stat_of "$log" average_exec_per_sec)
    echo "fuzz $t: ${runs:-?} runs, ${speed:-?} exec/s, corpus $seeds seeds -> $corpus inputs"
    if [ "$status" -ne 0 ]; then
        found=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        if [[ "$(basename "${found:-x}")" == timeout-* ]] && runs_through "$t" "$found"; then
            echo "fuzz $t: stopped by a timeout that did not recur when its input ran alone" \
                 "(a stall of the machine, not a finding): $found"
            continue
        fi
        failed+=("$t")
        if [ -n "$found" ]; then
            echo "FOUND ($t, exit $status): $found" >&2
            grep -m 1 -E "^(==[0-9]+==ERROR|INVARIANT BROKEN|.*runtime error:)" "$log" >&2 || true
        else
            echo "FAILED ($t, exit $status) without an input; the log's end:" >&2
            tail -n 20 "$log" >&2
        fi
        echo "    log: $log" >&2
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: nothing found"
