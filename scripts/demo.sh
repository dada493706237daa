#!/usr/bin/env bash
# Shows the system at work on this machine, without a DAW and without a device: Farrow Send and
# Farrow Return side by side in the headless host, the device emulator playing the device, all
# inside the private test network (needs root, as the tests do). Send streams a tone to the
# device; the device streams its own tone back as Opus; Return plays it.
#
#   ./scripts/demo.sh [build tool arguments...]     e.g. ./scripts/demo.sh -j4
#
# Builds what is missing first (the two plug-ins, the host, the emulator and the report tool
# of the Release build, in FARROW_BUILD_DIR or build/main). Prints a timeline, what crossed each
# way and the counters of both windows; leaves Return's output as a WAV file and pictures of
# both windows, taken while streaming, in FARROW_DEMO_DIR (default <build>/demo). Exits non-zero
# when audio did not cross both ways.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${FARROW_BUILD_DIR:-$root/build/main}"
out="${FARROW_DEMO_DIR:-$build/demo}"

seconds=6        # of audio, in real time
picture_at=4     # seconds into the run: both plug-ins are streaming by then
send_hz=440 send_dbfs=-12
device_hz=660 device_dbfs=-12

needed=(
    "$build/plugin/FarrowSend_artefacts/Release/VST3/Farrow Send.vst3/Contents"
    "$build/plugin/FarrowReturn_artefacts/Release/VST3/Farrow Return.vst3/Contents"
    "$build/tools/host/farrow_host"
    "$build/tools/emulator/farrow_device_emulator"
    "$build/tools/demo/farrow_demo_report"
)
for path in "${needed[@]}"; do
    if [ ! -e "$path" ]; then
        echo "demo: building what is missing into $build"
        FARROW_BUILD_DIR="$build" "$root/scripts/build.sh" release "$@" --target \
            FarrowSend_VST3 FarrowReturn_VST3 farrow_host farrow_device_emulator farrow_demo_report
        break
    fi
done

if [ "$(id -u)" -ne 0 ]; then
    echo "demo: the test network needs root (run it with sudo)" >&2
    exit 2
fi

start=$(date +%s.%N)
rm -rf "$out"
mkdir -p "$out"
echo "demo: Farrow Send and Farrow Return in the headless host, the device emulator as the device," \
     "${seconds} s of audio"
status=0
"$root/tools/testnet/testnet.sh" "$root/tools/demo/run-in-testnet.sh" "$build" "$out" "$seconds" "$picture_at" \
    "$send_hz" "$send_dbfs" "$device_hz" "$device_dbfs" || status=$?
if [ "$status" -ne 0 ]; then
    echo "demo: the host ended with status $status; its output:" >&2
    cat "$out/host.log" >&2 || true
fi

report=0
"$build/tools/demo/farrow_demo_report" "$out/host.log" "$out/emulator.log" "$out/device.wav" \
    "$out/Farrow Return.wav" "$send_hz" "$send_dbfs" "$device_hz" "$device_dbfs" || report=$?
echo "  logs: $out/host.log, $out/emulator.log"
awk -v start="$start" -v end="$(date +%s.%N)" 'BEGIN { printf "demo: %.1f s\n", end - start }'
[ "$status" -eq 0 ] && [ "$report" -eq 0 ]
