#!/usr/bin/env bash
# Runs one Windows program under Wine, inside the private test network, in a Wine prefix of its
# own that nothing else uses, and leaves nothing of Wine running behind it.
#
#   wine-run.sh WINE_DIR PROGRAM.exe [ARG...]
#
# WINE_DIR holds the prefixes (a folder in the build tree). A template prefix is made there once
# (the first run takes the time of Wine's first start, other runs wait for it); each run gets a
# copy of it (hard links, the registry files copied) and removes it at the end. The program
# runs on a virtual X display of its own (Xvfb), as a Windows program always has a desktop:
# without one, Wine creates no windows, not even the hidden ones that carry a program's
# messages between its threads.
#
# Wine's server opens the sockets of every Windows program it serves, and a program joins the
# server of its prefix wherever that server was started. A prefix of its own per run means
# the server starts here, in this network namespace, and ends with the run (wineserver -k).
# Exit status: the program's; 3 outside the test network; 4 when Wine cannot be set up.
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: wine-run.sh WINE_DIR PROGRAM.exe [ARG...]" >&2
    exit 2
fi
wine_dir=$1
shift

# The same refusal as every other test that opens sockets: only inside testnet.sh's namespaces.
self_ns=$(stat -L -c %i /proc/self/ns/net 2>/dev/null)
init_ns=$(stat -L -c %i /proc/1/ns/net 2>/dev/null || true)
harness_ns=$(stat -L -c %i "/run/netns/${FARROW_TESTNET_HOST_NS:-none}" 2>/dev/null || true)
if [ -z "$self_ns" ] || [ "$self_ns" = "$init_ns" ] || [ "$self_ns" != "$harness_ns" ]; then
    echo "REFUSED: Wine opens sockets for the programs it runs; run this only inside" \
         "tools/testnet/testnet.sh (its host side)" >&2
    exit 3
fi

export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No downloads or installers of Wine's own on a first start (Mono, Gecko).
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$wine_dir"
template="$wine_dir/template"

# The template, made once, under a lock, by the first run that needs it. Its server ends before
# the lock is released, so no other run ever meets it.
make_template() {
    [ -f "$template/.ready" ] && return 0
    rm -rf "$template"
    local started=$SECONDS
    WINEPREFIX="$template" wine wineboot --init > "$wine_dir/template.log" 2>&1
    WINEPREFIX="$template" wineserver -w
    [ -f "$template/system.reg" ] || { cat "$wine_dir/template.log" >&2; return 1; }
    touch "$template/.ready"
    echo "wine-run: made the template prefix in $(( SECONDS - started )) s" >&2
}
(
    flock 9
    make_template
) 9> "$wine_dir/template.lock" || { echo "wine-run: cannot make a Wine prefix" >&2; exit 4; }

prefix=$(mktemp -d "$wine_dir/run-XXXXXX")
# Programs write only to the registry files and to folders of their own; those are copies.
cp -al "$template/." "$prefix/" && rm -f "$prefix"/*.reg && cp "$template"/*.reg "$prefix/" \
    || { echo "wine-run: cannot copy the template prefix" >&2; rm -rf "$prefix"; exit 4; }
export WINEPREFIX="$prefix"

xvfb=
finish() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$prefix"
}
trap finish EXIT

# Xvfb takes a display number from 200 up, never :0: a program that starts without DISPLAY
# (a plug-in loaded by a test that needs no screen) falls back to :0, and would lose its
# connection, and with it its process, when this server ends. Each start tries the next number:
# one that another run holds makes the server give up at once, and so, now and then on a busy
# machine, does its keymap compiler. The server says when it is ready (-displayfd).
display=$(( 200 + $$ % 600 ))
for attempt in $(seq 20); do
    : > "$prefix/.display"
    Xvfb ":$display" -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5> "$prefix/.display" 2> "$prefix/.xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$prefix/.display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$prefix/.display" ] && break
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
    xvfb=
    display=$(( display + 1 ))
done
[ -s "$prefix/.display" ] || { echo "wine-run: Xvfb did not start" >&2; cat "$prefix/.xvfb.log" >&2; exit 4; }
export DISPLAY=":$(head -n 1 "$prefix/.display")"

wine "$@" &
child=$!
trap 'kill -TERM $child 2>/dev/null; wait $child; exit 130' INT
trap 'kill -TERM $child 2>/dev/null; wait $child; exit 143' TERM HUP
wait $child
