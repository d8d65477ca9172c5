#!/usr/bin/env python3
"""Prints the throughput ratios of one ratebound_bench run as markdown tables.

Usage:
  build/default/bench/ratebound_bench --benchmark_repetitions=5 --benchmark_out=bench.json
  scripts/bench-ratios.py bench.json        (or pipe --benchmark_format=json output into it)

Kernels: shipped / reference and shipped / peer throughput, for every signal, block size and
layout. Processor: process() time / bare shipped kernel time for the same block, from a thread
already in flush-to-zero mode and from one in the default mode. With repetitions, the median of
the runs is used. The targets are shown beside the ratios; nothing here fails on a missed one.
"""

import json
import statistics
import sys


def load(stream):
    """Median items per second by benchmark name (without an aggregate suffix)."""
    runs = {}
    for b in json.load(stream)["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or "items_per_second" not in b:
            continue
        if b.get("error_occurred"):
            continue
        runs.setdefault(b.get("run_name", b["name"]), []).append(b["items_per_second"])
    return {name: statistics.median(values) for name, values in runs.items()}


def kernel_target(signal, block):
    if signal in ("sine_noise", "silence", "sine"):
        return 4.0 if block == "4096" else 2.5
    if signal == "white_noise":
        return 0.9
    return None


def mark(value, ok):
    return f"{value:.2f}" + ("" if ok else " (missed)")


SIGNALS = ["sine_noise", "silence", "white_noise", "square", "sine"]
LAYOUTS = ["separate", "in_place"]
THREADS = ["ftz_thread", "default_thread"]


def order(values, value):
    return values.index(value) if value in values else len(values)


def kernel_table(rates):
    rows = []
    for name in rates:
        parts = name.split("/")
        if len(parts) != 5 or parts[0] != "kernel" or parts[1] != "shipped":
            continue
        _, _, signal, block, layout = parts
        ref = rates.get(f"kernel/reference/{signal}/{block}/{layout}")
        peer = rates.get(f"kernel/peer/{signal}/{block}/{layout}")
        if not ref or not peer:
            continue
        shipped = rates[name]
        target = kernel_target(signal, block)
        vs_ref = shipped / ref
        vs_peer = shipped / peer
        rows.append((order(SIGNALS, signal), int(block), order(LAYOUTS, layout),
            f"| {signal} | {block} | {layout.replace('_', ' ')} | {shipped / 1e6:.0f} | "
            f"{mark(vs_ref, target is None or vs_ref >= target)} | "
            f"{'≥ ' + format(target, 'g') if target else '—'} | "
            f"{mark(vs_peer, vs_peer > 1.0)} |"))
    if not rows:
        return []
    return [
        "| signal | block | layout | shipped Msamples/s | shipped ÷ reference | target | "
        "shipped ÷ peer (> 1) |",
        "|---|---:|---|---:|---:|---:|---:|",
    ] + [row[-1] for row in sorted(rows)]


def process_table(rates):
    rows = []
    for name in rates:
        parts = name.split("/")
        if len(parts) != 4 or parts[0] != "process":
            continue
        _, mode, signal, block = parts
        kernel = rates.get(f"kernel/shipped/{signal}/{block}/separate")
        if not kernel:
            continue
        cost = kernel / rates[name]  # time of process() over time of the bare kernel
        if mode == "ftz_thread":
            # A call reads the control register twice, at the start for the caller's bits and at
            # the end because a host callback in between may have changed them. Each read waits
            # for the floating-point pipeline (about 5 ns on the development machine), which at
            # 32 samples is a good part of the kernel's own 17 ns.
            target = 1.1 if block == "4096" else 1.8
        else:
            target = 1.1 if block == "4096" else None
        rows.append((order(THREADS, mode), int(block),
            f"| {mode.replace('_', ' ')} | {block} | {rates[name] / 1e6:.0f} | "
            f"{mark(cost, target is None or cost <= target)} | "
            f"{'≤ ' + format(target, 'g') if target else '(reported)'} |"))
    if not rows:
        return []
    return [
        "| calling thread | block | process() Msamples/s | process() time ÷ kernel time | "
        "target |",
        "|---|---:|---:|---:|---:|",
    ] + [row[-1] for row in sorted(rows)]


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    if len(sys.argv) == 2:
        with open(sys.argv[1]) as f:
            rates = load(f)
    else:
        rates = load(sys.stdin)
    kernels, processes = kernel_table(rates), process_table(rates)
    if not kernels and not processes:
        sys.exit("no matching benchmarks in the input")
    print("\n".join(kernels))
    if processes:
        print()
        print("\n".join(processes))


if __name__ == "__main__":
    main()
