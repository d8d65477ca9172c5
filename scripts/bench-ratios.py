#!/usr/bin/env python3
"""Prints the throughput ratios of one ratebound_bench run as markdown tables.

Usage:
  build/default/bench/ratebound_bench --benchmark_repetitions=5 --benchmark_out=bench.json
  scripts/bench-ratios.py bench.json        (or pipe --benchmark_format=json output into it)
  scripts/bench-ratios.py run1.json run2.json ...   (the runs' repetitions pooled)

Kernels: for each path of the shipped kernel (sse2 and avx2 on x86-64, neon on AArch64) its
throughput over the serial reference loop's, over the peer formulation's and over the baseline
path's (the first one), for every signal, block size and layout. Processor: process() on each path
against the bare kernel on that path (time over time) and against the reference loop (throughput
over throughput, with targets on the path chosen here, the last), from a thread already in flush-to-zero mode and from one in the default mode.
With repetitions, the median of the runs is used. The targets are shown beside the ratios; nothing
here fails on a missed one.
"""

import json
import statistics
import sys

NOT_PATHS = ("reference", "peer")


def load(streams):
    """Median items per second by benchmark name (without an aggregate suffix), over every
    repetition of every run given."""
    runs = {}
    for stream in streams:
        for b in json.load(stream)["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration" or "items_per_second" not in b:
                continue
            if b.get("error_occurred"):
                continue
            runs.setdefault(b.get("run_name", b["name"]), []).append(b["items_per_second"])
    return {name: statistics.median(values) for name, values in runs.items()}


def kernel_target(signal, block, path):
    """Least throughput over the reference loop's."""
    if signal in ("sine_noise", "silence", "sine"):
        return 2.5 if block == "32" else 4.0
    if signal == "white_noise":
        # The serial chain bounds every path here; AVX2 must stay within 5 % at long blocks.
        return 0.95 if path == "avx2" and block == "4096" else 0.9
    return None


def wide_target(signal, block, path):
    """Least throughput over the baseline path's."""
    if path == "avx2" and signal == "sine_noise" and block == "4096":
        return 1.3
    return None


def process_kernel_target(mode, block):
    """Most time of process() over time of the bare kernel."""
    if block == "4096":
        return 1.1
    if mode == "ftz_thread" and block == "32":
        # A call reads the control register twice, at the start for the caller's bits and at
        # the end because a host callback in between may have changed them.
        return 1.8
    return None


def process_reference_target(signal, block):
    """Least throughput of process() over the reference loop's."""
    if block != "4096":
        return None
    return {"sine_noise": 6.0, "white_noise": 0.9}.get(signal)


def mark(value, target, at_least=True):
    if target is None:
        return f"{value:.2f}"
    ok = value >= target if at_least else value <= target
    return f"{value:.2f}" + ("" if ok else " (missed)")


def shown(target, at_least=True):
    if target is None:
        return "—"
    return ("≥ " if at_least else "≤ ") + format(target, "g")


SIGNALS = ["sine_noise", "silence", "white_noise", "square", "sine"]
LAYOUTS = ["separate", "in_place"]
THREADS = ["ftz_thread", "default_thread"]


def order(values, value):
    return values.index(value) if value in values else len(values)


def kernel_paths(rates):
    """The shipped kernel's paths in the run, in the benchmark's (baseline first) order."""
    paths = []
    for name in rates:
        parts = name.split("/")
        if len(parts) == 5 and parts[0] == "kernel" and parts[1] not in NOT_PATHS:
            if parts[1] not in paths:
                paths.append(parts[1])
    return paths


def kernel_table(rates, paths):
    rows = []
    for name in rates:
        parts = name.split("/")
        if len(parts) != 5 or parts[0] != "kernel" or parts[1] not in paths:
            continue
        _, path, signal, block, layout = parts
        ref = rates.get(f"kernel/reference/{signal}/{block}/{layout}")
        peer = rates.get(f"kernel/peer/{signal}/{block}/{layout}")
        base = rates.get(f"kernel/{paths[0]}/{signal}/{block}/{layout}")
        if not ref or not peer:
            continue
        shipped = rates[name]
        target = kernel_target(signal, block, path)
        wide = wide_target(signal, block, path)
        vs_base = mark(shipped / base, wide) if base and path != paths[0] else "—"
        rows.append((order(SIGNALS, signal), int(block), order(LAYOUTS, layout), paths.index(path),
            f"| {signal} | {block} | {layout.replace('_', ' ')} | {path} | {shipped / 1e6:.0f} | "
            f"{mark(shipped / ref, target)} | {shown(target)} | "
            f"{mark(shipped / peer, 1.0)} | {vs_base} | {shown(wide)} |"))
    if not rows:
        return []
    return [
        "| signal | block | layout | path | Msamples/s | ÷ reference | target | ÷ peer (≥ 1) | "
        f"÷ {paths[0]} | target |",
        "|---|---:|---|---|---:|---:|---:|---:|---:|---:|",
    ] + [row[-1] for row in sorted(rows)]


def process_table(rates, paths):
    rows = []
    for name in rates:
        parts = name.split("/")
        if len(parts) != 5 or parts[0] != "process" or parts[1] not in paths:
            continue
        _, path, mode, signal, block = parts
        kernel = rates.get(f"kernel/{path}/{signal}/{block}/separate")
        ref = rates.get(f"kernel/reference/{signal}/{block}/separate")
        if not kernel or not ref:
            continue
        cost = kernel / rates[name]  # time of process() over time of the bare kernel
        vs_ref = rates[name] / ref
        cost_target = process_kernel_target(mode, block)
        # The speed the built bundle reaches: on the path the choice takes here, the last one.
        ref_target = process_reference_target(signal, block) if path == paths[-1] else None
        rows.append((order(SIGNALS, signal), order(THREADS, mode), int(block), paths.index(path),
            f"| {signal} | {mode.replace('_', ' ')} | {block} | {path} | "
            f"{rates[name] / 1e6:.0f} | {mark(cost, cost_target, at_least=False)} | "
            f"{shown(cost_target, at_least=False)} | {mark(vs_ref, ref_target)} | "
            f"{shown(ref_target)} |"))
    if not rows:
        return []
    return [
        "| signal | calling thread | block | path | process() Msamples/s | "
        "process() time ÷ kernel time | target | process() ÷ reference | target |",
        "|---|---|---:|---|---:|---:|---:|---:|---:|",
    ] + [row[-1] for row in sorted(rows)]


def main():
    if any(arg.startswith("-") for arg in sys.argv[1:]):
        sys.exit(__doc__)
    if len(sys.argv) > 1:
        files = [open(name) for name in sys.argv[1:]]
        rates = load(files)
        for f in files:
            f.close()
    else:
        rates = load([sys.stdin])
    paths = kernel_paths(rates)
    kernels, processes = kernel_table(rates, paths), process_table(rates, paths)
    if not kernels and not processes:
        sys.exit("no matching benchmarks in the input")
    print("\n".join(kernels))
    if processes:
        print()
        print("\n".join(processes))


if __name__ == "__main__":
    main()
