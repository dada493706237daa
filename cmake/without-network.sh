#!/bin/sh
# Runs a command with the network cut off: in a network namespace of its own, which holds
# nothing but a loopback interface that is down. Whatever the command loads and starts (a
# plug-in and its network thread) can reach no other machine and no other process.
#
#   without-network.sh COMMAND [ARG...]
#
# As root the namespace comes from `unshare -n`; an unprivileged user gets it together with a
# user namespace of its own (`unshare -rn`). When neither works the command does not run and
# the script fails. Inside, the command runs only after the namespace has been seen to hold no
# interface but the loopback.
set -eu

if [ $# -eq 0 ]; then
    echo "usage: without-network.sh COMMAND [ARG...]" >&2
    exit 2
fi

if [ "${1:-}" != "--inside-cut-off-namespace" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        exec unshare -n "$0" --inside-cut-off-namespace "$@"
    else
        exec unshare -rn "$0" --inside-cut-off-namespace "$@"
    fi
fi
shift

# /proc/self/net/dev lists the interfaces of this process's own network namespace; two header
# lines come first.
interfaces=$(awk -F: 'NR > 2 { gsub (/ /, "", $1); print $1 }' /proc/self/net/dev)
if [ "$interfaces" != "lo" ]; then
    echo "without-network: refusing to run $1: the network namespace holds $(echo $interfaces)" >&2
    exit 1
fi

exec "$@"
