#!/usr/bin/env python3
"""Prints the ratios of ratebound_bench runs as markdown tables.

Usage:
  taskset -c 1 build/default/bench/ratebound_bench --benchmark_repetitions=5 \\
      --benchmark_out=bench.json --benchmark_out_format=json
  scripts/bench-ratios.py bench.json                    (or pipe JSON output into it)
  scripts/bench-ratios.py run1.json run2.json ...       (the runs' repetitions pooled)
  scripts/bench-ratios.py after*.json --versus now*.json  (two builds, each pooled, compared)

Every ratio is taken within one build's runs: a kernel's time over the time memcpy takes for the
same samples, and the serial reference loop's time over the kernel's (its speed-up). With
--versus, each case's time over memcpy's is compared between the two builds ("now" the runs after
--versus, "after" those before it): now ÷ after is how much faster the case got. Stereo's time
per block over mono's, and process() over the bare kernel, are shown as well. With repetitions,
the median of all of them is used. Targets are shown beside the ratios, on the path chosen on this
machine (the last one listed, as the limiter picks the fastest that runs); nothing here fails on
a missed one.
"""

import json
import statistics
import sys

NOT_PATHS = ("memcpy", "reference", "peer")
SIGNALS = ["silence", "sine", "sine_noise", "square", "white_noise", "bursts"]
LAYOUTS = ["separate", "in_place"]
THREADS = ["ftz_thread", "default_thread"]


def load(names):
    """Median items per second by benchmark name (without an aggregate suffix), over every
    repetition of every run given."""
    runs = {}
    for name in names:
        with (sys.stdin if name == "-" else open(name)) as stream:
            for b in json.load(stream)["benchmarks"]:
                if b.get("run_type", "iteration") != "iteration" or "items_per_second" not in b:
                    continue
                if b.get("error_occurred"):
                    continue
                runs.setdefault(b.get("run_name", b["name"]), []).append(b["items_per_second"])
    return {name: statistics.median(values) for name, values in runs.items()}


def order(values, value):
    return values.index(value) if value in values else len(values)


def kernel_paths(rates):
    """The shipped kernel's paths in the run, in the benchmark's (baseline first) order."""
    paths = []
    for name in rates:
        parts = name.split("/")
        if len(parts) == 6 and parts[0] == "kernel" and parts[1] not in NOT_PATHS:
            if parts[1] not in paths:
                paths.append(parts[1])
    return paths


def speedup_target(signal, block):
    """Least now ÷ after of the time over memcpy's, on the chosen path at 4096 samples."""
    if block != "4096":
        return None
    return {"sine_noise": 1.3, "silence": 1.3, "sine": 1.3, "square": 1.5, "bursts": 1.5}.get(
        signal)


def serial_target(signal, block):
    """Least reference time ÷ kernel time."""
    return 0.95 if signal == "white_noise" and block == "4096" else None


def stereo_target(signal, block):
    """Most time of a stereo block over a mono block's."""
    return 1.15 if signal == "white_noise" and block == "4096" else None


def mark(value, target, at_least=True):
    if target is None:
        return f"{value:.2f}"
    ok = value >= target if at_least else value <= target
    return f"{value:.2f}" + ("" if ok else " (missed)")


def shown(target, at_least=True):
    if target is None:
        return "—"
    return ("≥ " if at_least else "≤ ") + format(target, "g")


def over_memcpy(rates, path, signal, block, channels, layout):
    """Time of the case over memcpy's for the same samples, or None."""
    mine = rates.get(f"kernel/{path}/{signal}/{block}/{channels}/{layout}")
    copy = rates.get(f"kernel/memcpy/{signal}/{block}/{channels}/separate")
    return copy / mine if mine and copy else None


def kernel_table(rates, paths, before):
    rows, slower = [], []
    chosen = paths[-1]
    for name in rates:
        parts = name.split("/")
        if len(parts) != 6 or parts[0] != "kernel" or parts[1] not in paths:
            continue
        _, path, signal, block, channels, layout = parts
        ref = rates.get(f"kernel/reference/{signal}/{block}/{channels}/separate")
        peer = rates.get(f"kernel/peer/{signal}/{block}/{channels}/separate")
        ratio = over_memcpy(rates, path, signal, block, channels, layout)
        if not ref or ratio is None:
            continue
        mine = rates[name]
        on_chosen = path == chosen and layout == "separate"
        serial = serial_target(signal, block) if on_chosen else None
        cells = [signal, block, channels, layout.replace("_", " "), path, f"{mine / 1e6:.0f}",
                 f"{ratio:.2f}", mark(mine / ref, serial), shown(serial),
                 f"{mine / peer:.2f}" if peer else "—"]
        if before is not None:
            now = over_memcpy(before, path, signal, block, channels, layout)
            if now is None:
                cells += ["—", "—", "—"]
            else:
                gain = now / ratio
                target = speedup_target(signal, block) if on_chosen else None
                floor = 1 / 1.15 if target is None else target
                cells += [f"{now:.2f}", mark(gain, floor), shown(target)]
                if gain < 1 / 1.05:
                    slower.append(f"{'/'.join(parts[1:])}: {100 * (1 - gain):.0f} % slower")
        rows.append(((order(SIGNALS, signal), int(block), channels, order(LAYOUTS, layout),
                      paths.index(path)), "| " + " | ".join(cells) + " |"))
    if not rows:
        return [], slower
    head = ("| signal | block | channels | layout | path | Msamples/s | time ÷ memcpy | "
            "reference time ÷ time | target | peer time ÷ time |")
    rule = "|---|---:|---|---|---|---:|---:|---:|---:|---:|"
    if before is not None:
        head += " now: time ÷ memcpy | now ÷ after | target |"
        rule += "---:|---:|---:|"
    return [head, rule] + [row for _, row in sorted(rows)], slower


def stereo_table(rates, paths):
    rows = []
    for name in rates:
        parts = name.split("/")
        if len(parts) != 6 or parts[0] != "kernel" or parts[4] != "2ch" or parts[5] != "separate":
            continue
        _, path, signal, block, _, _ = parts
        mono = rates.get(f"kernel/{path}/{signal}/{block}/1ch/separate")
        if not mono or path in ("memcpy", "peer"):
            continue
        cost = 2 * mono / rates[name]  # time of a stereo block over a mono block's
        target = stereo_target(signal, block) if path == paths[-1] else None
        rows.append(((order(SIGNALS, signal), int(block), order(["reference"] + paths, path)),
                     f"| {signal} | {block} | {path} | {mark(cost, target, False)} | "
                     f"{shown(target, False)} |"))
    if not rows:
        return []
    return ["| signal | block | path | stereo time ÷ mono time | target |",
            "|---|---:|---|---:|---:|"] + [row for _, row in sorted(rows)]


def process_table(rates, paths):
    rows = []
    for name in rates:
        parts = name.split("/")
        if len(parts) != 5 or parts[0] != "process" or parts[1] not in paths:
            continue
        _, path, mode, signal, block = parts
        kernel = rates.get(f"kernel/{path}/{signal}/{block}/1ch/separate")
        if not kernel:
            continue
        cost = kernel / rates[name]  # time of process() over time of the bare kernel
        rows.append(((order(SIGNALS, signal), order(THREADS, mode), int(block), paths.index(path)),
                     f"| {signal} | {mode.replace('_', ' ')} | {block} | {path} | "
                     f"{rates[name] / 1e6:.0f} | {cost:.2f} |"))
    if not rows:
        return []
    return ["| signal | calling thread | block | path | process() Msamples/s | "
            "process() time ÷ kernel time |",
            "|---|---|---:|---|---:|---:|"] + [row for _, row in sorted(rows)]


def main():
    args = sys.argv[1:]
    if any(a.startswith("-") and a not in ("-", "--versus") for a in args):
        sys.exit(__doc__)
    before = None
    if "--versus" in args:
        at = args.index("--versus")
        args, versus = args[:at], args[at + 1:]
        if not args or not versus:
            sys.exit(__doc__)
        before = load(versus)
    rates = load(args or ["-"])
    paths = kernel_paths(rates)
    if not paths:
        sys.exit("no matching benchmarks in the input")
    kernels, slower = kernel_table(rates, paths, before)
    for table in (kernels, stereo_table(rates, paths), process_table(rates, paths)):
        if table:
            print("\n".join(table))
            print()
    if slower:
        print("5 % or more slower than now: " + "; ".join(slower))


if __name__ == "__main__":
    main()
