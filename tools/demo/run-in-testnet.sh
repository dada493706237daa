#!/usr/bin/env bash
# The demo's run, inside the private test network (scripts/demo.sh starts it through
# tools/testnet/testnet.sh): the device emulator in the device namespace, both plug-ins side by
# side in the headless host under a virtual display in the host namespace.
#
#   run-in-testnet.sh BUILD_DIR OUT_DIR SECONDS PICTURE_AT SEND_HZ SEND_DBFS DEVICE_HZ DEVICE_DBFS
set -uo pipefail
build=$1 out=$2 seconds=$3 picture_at=$4 send_hz=$5 send_dbfs=$6 device_hz=$7 device_dbfs=$8

: "${FARROW_TESTNET_DEVICE_NS:?run-in-testnet.sh runs only inside tools/testnet/testnet.sh}"

send_bundle="$build/plugin/FarrowSend_artefacts/Release/VST3/Farrow Send.vst3"
return_bundle="$build/plugin/FarrowReturn_artefacts/Release/VST3/Farrow Return.vst3"

# The emulator reads commands from a pipe that stays open until the run is over; closing it
# ends the emulator, which then prints its statistics.
mkfifo "$out/emulator.in"
ip netns exec "$FARROW_TESTNET_DEVICE_NS" "$build/tools/emulator/farrow_device_emulator" \
    --tone-hz "$device_hz" --tone-dbfs "$device_dbfs" --wav "$out/device.wav" \
    < "$out/emulator.in" > "$out/emulator.log" 2>&1 &
emulator=$!
exec 3> "$out/emulator.in"

for _ in $(seq 50); do
    grep -q '^ready ' "$out/emulator.log" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q '^ready ' "$out/emulator.log"; then
    echo "demo: the device emulator did not start:" >&2
    cat "$out/emulator.log" >&2
    exit 1
fi

# Two windows of 620 pixels side by side fit the virtual display's default width.
xvfb-run -a "$build/tools/host/farrow_host" \
    "$send_bundle" --realtime --seconds "$seconds" --tone "$send_hz,$send_dbfs" \
        --editor-screenshot "$out/Farrow Send.png" --screenshot-at "$picture_at" \
    --and "$return_bundle" --output-wav "$out/Farrow Return.wav" \
        --editor-screenshot "$out/Farrow Return.png" --screenshot-at "$picture_at" \
    > "$out/host.log" 2>&1
host_status=$?

exec 3>&-
wait "$emulator"
rm -f "$out/emulator.in"
exit "$host_status"
