#!/usr/bin/env bash
# Runs a command in a network namespace of its own that holds nothing but a loopback interface
# (down), so nothing it sends can leave the process:
#   fuzz/run-offline.sh COMMAND [ARG...]
# Root gets a plain new network namespace; anyone else gets one inside a new user namespace.
set -euo pipefail
if [ $# -eq 0 ]; then
    echo "usage: run-offline.sh COMMAND [ARG...]" >&2
    exit 2
fi
if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n -- "$@"
fi
exec unshare -rn -- "$@"
