#!/usr/bin/env bash
# Runs a command inside a private test network, never in the machine's own one.
#
#   testnet.sh COMMAND [ARG...]
#
# Two new network namespaces, a host side and a device side, are joined by a veth pair
# (host 10.200.0.1/24, device 10.200.0.2/24), loopback up in both, and the host side routes
# everything through the veth, so a broadcast to 255.255.255.255 from the host side reaches the
# device side and nothing else. COMMAND runs in the host side with these variables set:
#   FARROW_TESTNET_HOST_NS, FARROW_TESTNET_DEVICE_NS   the two namespaces (for `ip netns exec`)
#   FARROW_TESTNET_HOST_ADDR, FARROW_TESTNET_DEVICE_ADDR their addresses
# Everything is torn down when COMMAND ends, fails or is interrupted; namespaces left behind by
# a run that was killed outright are removed by the next run. The exit status is COMMAND's.
set -uo pipefail

if [ $# -eq 0 ]; then
    echo "usage: testnet.sh COMMAND [ARG...]" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "testnet: needs root to create network namespaces" >&2
    exit 2
fi

# Names carry the creating shell's pid, so that stale ones can be recognised.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^fw[0-9]+x[0-9a-f]+[hd]$'); do
    pid=${ns#fw}; pid=${pid%%x*}
    if ! kill -0 "$pid" 2>/dev/null; then
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    fi
done

id="fw$$x$(printf '%04x' $((RANDOM % 65536)))"
host_ns="${id}h"
device_ns="${id}d"
host_addr=10.200.0.1
device_addr=10.200.0.2

left_running() {
    for ns in "$host_ns" "$device_ns"; do
        ip netns pids "$ns" 2>/dev/null
    done
}

cleanup() {
    # What still runs in the namespaces is asked to end first, so that it can tidy up after
    # itself (an X server removes its lock file and socket), and killed if it is still there
    # two seconds later. A process that has ended no longer counts, reaped or not.
    local pids
    pids=$(left_running)
    if [ -n "$pids" ]; then
        kill -TERM $pids 2>/dev/null
        for _ in $(seq 40); do
            [ -z "$(left_running)" ] && break
            sleep 0.05
        done
        left_running | xargs -r kill -9 2>/dev/null
    fi
    for ns in "$host_ns" "$device_ns"; do
        ip netns del "$ns" 2>/dev/null
    done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

set -e
ip netns add "$host_ns"
ip netns add "$device_ns"
ip link add "${id}a" netns "$host_ns" type veth peer name "${id}b" netns "$device_ns"
ip -n "$host_ns" addr add "$host_addr/24" brd + dev "${id}a"
ip -n "$device_ns" addr add "$device_addr/24" brd + dev "${id}b"
for ns in "$host_ns" "$device_ns"; do
    ip -n "$ns" link set lo up
done
ip -n "$host_ns" link set "${id}a" up
ip -n "$device_ns" link set "${id}b" up
ip -n "$host_ns" route add default via "$device_addr"
set +e

export FARROW_TESTNET_HOST_NS="$host_ns" FARROW_TESTNET_DEVICE_NS="$device_ns"
export FARROW_TESTNET_HOST_ADDR="$host_addr" FARROW_TESTNET_DEVICE_ADDR="$device_addr"

ip netns exec "$host_ns" "$@" &
child=$!
trap 'kill -TERM $child 2>/dev/null; wait $child; exit 130' INT
trap 'kill -TERM $child 2>/dev/null; wait $child; exit 143' TERM HUP
wait $child
exit $?
