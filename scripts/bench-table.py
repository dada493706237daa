#!/usr/bin/env python3
"""Turns the three benchmark results of scripts/bench.sh into one Markdown table.

    bench-table.py RETURN_JSON SEND_JSON NETWORK_JSON
"""
import json
import sys


def load(path):
    with open(path) as f:
        return json.load(f)["benchmarks"]


def best(results, name, counter):
    """The lowest value over the repetitions of one counter of one benchmark, or None: on a busy
    machine the least disturbed repetition."""
    values = [b[counter] for b in results
              if b.get("run_name") == name and b.get("run_type") == "iteration" and counter in b]
    return min(values) if values else None


def single(results, prefix, counter):
    for b in results:
        if b["name"].startswith(prefix) and counter in b:
            return b[counter]
    return None


def ns(seconds):
    return "-" if seconds is None else f"{seconds * 1e9:.2f} ns"


def ratio(value, floor):
    return "-" if value is None or not floor else f"{value / floor:.2f}x"


def pct(value):
    return "-" if value is None else f"{value:.2f} %"


def ms(value):
    # The device emulator dates its lines to the millisecond.
    if value is None:
        return "-"
    return "under 1 ms" if value < 1 else f"{value:.0f} ms"


def main():
    ret, send, net = (load(p) for p in sys.argv[1:4])
    rows = [("What", "Cost", "Floor (same run)", "Cost / floor")]

    for rate in (44100, 48000, 96000):
        cost = best(ret, f"connectedProcessBlock/rate:{rate}", "time_per_frame")
        floor = best(ret, f"bareReader/rate:{rate}", "time_per_frame")
        rows.append((f"Return processBlock per frame, {rate / 1000:g} kHz", ns(cost), ns(floor), ratio(cost, floor)))

    for rate in (44100, 48000, 96000):
        cost = best(send, f"sendPathPerInputSample/hostRate:{rate}/block:512", "per_input_sample")
        floor = best(send, f"bareSendFloor/hostRate:{rate}/block:512", "per_input_sample")
        rows.append((f"Send processBlock per frame, {rate / 1000:g} kHz", ns(cost), ns(floor), ratio(cost, floor)))

    def network_row(what, prefix, counter, floor_counter):
        cost = single(net, prefix, counter)
        floor = single(net, prefix, floor_counter)
        rows.append((what, pct(cost), pct(floor), ratio(cost, floor)))

    network_row("Network thread, Return searching (CPU of one core)", "searching", "return_cpu_pct", "floor_cpu_pct")
    network_row("Network thread, Send searching", "searching", "send_cpu_pct", "floor_cpu_pct")
    network_row("Network thread, Return streaming (floor decodes 50 packets/s)", "streaming",
                "return_cpu_pct", "floor_decoding_cpu_pct")
    network_row("Network thread, Send streaming", "streaming", "send_cpu_pct", "floor_cpu_pct")
    network_row("Network thread per instance, 16 Return + 16 Send in one process", "crowd",
                "instance_cpu_pct", "floor_cpu_pct")
    network_row("All 32 network threads together", "crowd", "total_cpu_pct", "floor_total_cpu_pct")

    rows.append(("Instantiation to the first Discover", ms(single(net, "streaming", "first_discover_ms")), "", ""))
    rows.append(("Announce to connected", ms(single(net, "streaming", "announce_to_connected_ms")), "", ""))
    memory = single(net, "crowd", "memory_per_instance_kb")
    rows.append(("Memory per instance (resident, 16 + 16 in one process)",
                 "-" if memory is None else f"{memory / 1024:.2f} MiB", "", ""))

    widths = [max(len(r[i]) for r in rows) for i in range(4)]
    for n, r in enumerate(rows):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
        if n == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")

    errors = [b["name"] + ": " + b.get("error_message", "") for b in ret + send + net if b.get("error_occurred")]
    for e in errors:
        print(f"error: {e}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
