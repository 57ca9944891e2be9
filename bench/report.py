#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
"""Prints the benchmark tables of bench/RESULTS.md from a Google Benchmark JSON file and the
peak memory files that bench/run_benchmarks.sh writes."""

import json
import pathlib
import platform
import statistics
import subprocess
import sys

KINDS = ["german", "ascii", "cyrillic", "cjk", "emoji-mix"]
SIZES = [1 << 10, 64 << 10, 1 << 20, 16 << 20, 64 << 20]
PEAK_SIZE_MIB = 64


def size_name(size):
    return f"{size >> 20} MiB" if size >= 1 << 20 else f"{size >> 10} KiB"


def machine(context):
    model = "unknown processor"
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = ""
    try:
        for line in pathlib.Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemTotal"):
                memory = f", {int(line.split()[1]) // (1 << 20)} GiB of memory"
    except OSError:
        pass
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout
    caches = ", ".join(
        f"L{cache['level']} {cache['type'].lower()} {cache['size'] >> 10} KiB"
        for cache in context.get("caches", [])
    )
    return (
        f"{model}, {context['num_cpus']} logical processors at about "
        f"{context['mhz_per_cpu']} MHz{memory}; caches {caches}; "
        f"{platform.system()} {platform.release()}; {compiler.splitlines()[0]}"
    )


def spaced_calls(path):
    """Prints the table of single calls spaced as clicks from click_bench's lines of JSON and
    returns them by (routine, kind, bytes)."""
    if not path.exists():
        return {}
    runs = {}
    for line in path.read_text().splitlines():
        if line.strip():
            run = json.loads(line)
            runs[(run["routine"], run["kind"], run["bytes"])] = run
    if not runs:
        return runs
    some = next(iter(runs.values()))
    print(f"\nSingle calls spaced as clicks: each routine in a process of its own with the "
          f"allocator's defaults, {len(some['us'])} calls with a pause of "
          f"{some['pause_ms']} ms between them (outside the timing), each on a fresh copy of "
          "the text, its result dropped after the clock stopped (bench/click_bench.cpp). "
          "Median time of a single call, the ratio of ICU's median to ours, the spread of "
          "single calls (slowest over fastest) with and without the first call of the process, "
          "and the median of the minor page faults of a call (getrusage).\n")
    print("| Text | Size | Routine | Median ms | ICU median ms | Ours / ICU | Spread "
          "| After the first | ICU spread | Page faults | ICU page faults |")
    print("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for (routine, kind, size), run in sorted(runs.items(), key=lambda item: (
            KINDS.index(item[0][1]) if item[0][1] in KINDS else 99, item[0][2],
            item[0][0] != "encode")):
        icu = runs.get((f"icu-{routine}", kind, size))
        if routine.startswith("icu-") or icu is None:
            continue
        ours_ms, icu_ms = statistics.median(run["us"]) / 1e3, statistics.median(icu["us"]) / 1e3
        print(f"| {kind} | {size_name(size)} | {routine} | {ours_ms:.2f} | {icu_ms:.2f} | "
              f"{icu_ms / ours_ms:.2f}x | {spread(run):.2f} | {spread(run, 1):.2f} | "
              f"{spread(icu):.2f} | "
              f"{statistics.median(run['minor_faults']):.0f} | "
              f"{statistics.median(icu['minor_faults']):.0f} |")
    for (routine, kind, size), run in sorted(runs.items()):
        if routine == "fresh-pages" and statistics.median(run["minor_faults"]) > 0:
            pages = statistics.median(run["minor_faults"])
            print(f"\nFilling {size_name(size)} of memory fresh from the kernel (mmap), spaced "
                  f"the same way, takes {statistics.median(run['us']) / 1e3:.2f} ms for {pages:.0f} "
                  f"page faults, {statistics.median(run['us']) / max(pages, 1):.2f} us a page "
                  f"(spread {spread(run):.2f}).")
    return runs


def simdutf_table(path):
    """Prints the table of simdutf_bench when the run made one; returns its targets."""
    if not path.exists():
        return []
    rate = {}
    for run in json.loads(path.read_text())["benchmarks"]:
        if run.get("aggregate_name") == "median":
            rate[run["run_name"]] = run["bytes_per_second"]

    def ratio(step, kind, size):
        return (rate.get(f"{step}/ours/{kind}/{size}", float("nan"))
                / rate.get(f"{step}/simdutf/{kind}/{size}", float("nan")))

    print("\nBeside simdutf's AVX2 kernels (haswell), in one process (bench/simdutf_bench.cpp): "
          "the step from UTF-16 to UTF-8 alone into a buffer already mapped, and the whole of "
          "`UTF8_Encode` and `UTF8_Decode` beside a pipeline of simdutf and a Windows-1252 table "
          "(a plain loop over a table of 256 characters one way and of 65,536 bytes the other). "
          "Above 1.00 the library is faster.\n")
    print("| Text | Size | Step GB/s | simdutf GB/s | Step / simdutf | Encode / pipeline "
          "| Decode / pipeline |")
    print("|---|---|---:|---:|---:|---:|---:|")
    checks = []
    for kind in ["german", "ascii", "cyrillic", "cjk"]:
        for size in [64 << 10, 1 << 20]:
            ours = rate.get(f"step/ours/{kind}/{size}", float("nan"))
            theirs = rate.get(f"step/simdutf/{kind}/{size}", float("nan"))
            print(f"| {kind} | {size_name(size)} | {ours / 1e9:.2f} | {theirs / 1e9:.2f} | "
                  f"{ratio('step', kind, size):.2f} | {ratio('encode', kind, size):.2f} | "
                  f"{ratio('decode', kind, size):.2f} |")
            step = ratio("step", kind, size)
            checks.append((f"{kind} {size_name(size)}: the step from UTF-16 to UTF-8 at least as "
                           f"fast as simdutf's AVX2 kernel ({step:.2f})", step >= 1))
    return checks


def spread(run, skip=0):
    times = run["us"][skip:] or run["us"]
    return max(times) / min(times)


def click_checks(runs):
    checks = []
    for (routine, kind, size), run in sorted(runs.items()):
        icu = runs.get((f"icu-{routine}", kind, size))
        if routine.startswith("icu-") or icu is None:
            continue
        least = 2.5 if routine == "encode" else 3
        ratio = statistics.median(icu["us"]) / statistics.median(run["us"])
        name = f"Spaced calls, {kind} {size_name(size)}: {routine.capitalize()}"
        checks.append((f"{name} at least {least}x ICU ({ratio:.2f}x)", ratio >= least))
        checks.append((f"{name}, spread of single calls at most 2 ({spread(run):.2f})",
                       spread(run) <= 2))
        if not run.get("exact", True):
            checks.append((f"{name} gave the exact result", False))
    return checks


def main():
    results = json.loads(pathlib.Path(sys.argv[1]).read_text())
    peaks = pathlib.Path(sys.argv[2])
    rate = {}
    for run in results["benchmarks"]:
        if run.get("aggregate_name") == "median":
            rate[run["run_name"]] = run["bytes_per_second"]

    def get(name):
        return rate.get(name, float("nan"))

    print("# Benchmark results\n")
    print(f"Measured {results['context']['date']} on {machine(results['context'])}.\n")
    print("Reproduce with `bench/run_benchmarks.sh > bench/RESULTS.md` (a release build; every")
    print("figure is the median of five repetitions of one run, the repetitions of all routines")
    print("run in random order, so that a slow spell of this shared machine falls on our routines")
    print("and on ICU alike).\n")
    print("Throughput counts the UTF-16 bytes of the plain text for every routine, so the rates")
    print("of one row compare directly: `UTF8_Encode` turns the text into its UTF-8 form,")
    print("`UTF8_Decode` turns that form back into the text. ICU is the same job done")
    print("straightforwardly through ICU (u_strToUTF8WithSub and u_strFromUTF8WithSub, and the")
    print('"windows-1252" converter); both sides get their input moved in and allocate their')
    print("output, and memcpy copies the same number of bytes into a fresh buffer.\n")
    print("| Text | Size | Encode GB/s | ICU GB/s | Encode / ICU | Encode / memcpy "
          "| Decode GB/s | ICU GB/s | Decode / ICU | Decode / memcpy |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for kind in KINDS:
        for size in SIZES:
            copy = get(f"memcpy/{size}")
            cells = []
            for routine in ["encode", "decode"]:
                ours = get(f"{routine}/{kind}/{size}")
                icu = get(f"icu-{routine}/{kind}/{size}")
                cells += [f"{ours / 1e9:.2f}", f"{icu / 1e9:.2f}", f"{ours / icu:.2f}x",
                          f"{ours / copy:.2f}"]
            print(f"| {kind} | {size_name(size)} | " + " | ".join(cells) + " |")

    copy_small, copy_large = get(f"memcpy/{1 << 20}"), get(f"memcpy/{64 << 20}")
    page_us = ((64 << 20) / copy_large - 64 * (1 << 20) / copy_small) / ((64 << 20) >> 12) * 1e6
    print(f"\nmemcpy into a fresh buffer runs at {copy_large / 1e9:.2f} GB/s at 64 MiB against "
          f"{copy_small / 1e9:.2f} GB/s at 1 MiB: each fresh 4 KiB page from the kernel costs "
          f"about {page_us:.1f} us on this machine. Whether a run gets fresh pages depends on how "
          "glibc's allocator reuses what the run before freed (it keeps blocks up to 32 MiB on its "
          "heap once such a block was freed, and gives the top of the heap back when much of it "
          "is free). The routines, memcpy and ICU all write into ordinary 4 KiB pages: huge pages "
          "(2 MiB, madvise) make fresh buffers cheaper back to back, but on a virtual machine that "
          "hands freed memory back to its host, single calls spaced as clicks then vary many "
          "times over (see the spaced calls below). The second table below takes fresh pages out "
          "altogether.")
    print("\nCost per byte at 64 MiB against 1 MiB (1.00 is flat):\n")
    print("| Text | Encode | Decode |")
    print("|---|---:|---:|")
    for kind in KINDS:
        cells = [f"{get(f'{routine}/{kind}/{1 << 20}') / get(f'{routine}/{kind}/{64 << 20}'):.2f}"
                 for routine in ["encode", "decode"]]
        print(f"| {kind} | " + " | ".join(cells) + " |")

    print(f"\nPeak memory of the whole process for {PEAK_SIZE_MIB} MiB of German prose "
          "(its UTF-16 size), one run in a process of its own, from /usr/bin/time:\n")
    print("| Routine | Peak resident MiB | Times the text's size |")
    print("|---|---:|---:|")
    for routine in ["encode", "icu-encode", "decode", "icu-decode"]:
        path = peaks / f"peak-{routine}.txt"
        kib = int(path.read_text().split()[-1]) if path.exists() else 0
        print(f"| {routine} | {kib / 1024:.0f} | {kib / 1024 / PEAK_SIZE_MIB:.2f} |")

    steady_path = peaks / "steady.json"
    steady = {}
    if steady_path.exists():
        for run in json.loads(steady_path.read_text())["benchmarks"]:
            if run.get("aggregate_name") == "median":
                steady[run["run_name"]] = run["bytes_per_second"]
        print("\nThe same routines with the allocator keeping freed memory for the next run "
              "(GLIBC_TUNABLES, see the script), so that no run waits for fresh pages from the "
              "kernel: ratios to ICU, and the cost per byte at 64 MiB against 1 MiB.\n")
        print("| Text | Size | Encode GB/s | Encode / ICU | Decode GB/s | Decode / ICU |")
        print("|---|---|---:|---:|---:|---:|")
        for kind in KINDS:
            for size in SIZES[2:]:
                cells = []
                for routine in ["encode", "decode"]:
                    ours = steady.get(f"{routine}/{kind}/{size}", float("nan"))
                    icu = steady.get(f"icu-{routine}/{kind}/{size}", float("nan"))
                    cells += [f"{ours / 1e9:.2f}", f"{ours / icu:.2f}x"]
                print(f"| {kind} | {size_name(size)} | " + " | ".join(cells) + " |")
        print("\n| Text | Encode 64 MiB / 1 MiB | Decode 64 MiB / 1 MiB |")
        print("|---|---:|---:|")
        for kind in KINDS:
            cells = [f"{steady.get(f'{r}/{kind}/{1 << 20}', float('nan')) / steady.get(f'{r}/{kind}/{64 << 20}', float('nan')):.2f}"
                     for r in ["encode", "decode"]]
            print(f"| {kind} | " + " | ".join(cells) + " |")

    window_path = peaks / "window.json"
    window = {}
    if window_path.exists():
        for run in json.loads(window_path.read_text())["benchmarks"]:
            if run.get("aggregate_name") == "median":
                scale = {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[run.get("time_unit", "ms")]
                window[run["run_name"]] = run["real_time"] * scale
        print("\nThe window, offscreen (QT_QPA_PLATFORM=offscreen), German prose, medians in "
              "milliseconds: a click on Command1 or Command2 until the window is painted again "
              "with the result (Command2 checks that the text came back exactly), a repaint of "
              "the box that holds the text, and start-up to the first painted window.\n")
        print("| Measure | 10,000 characters | 100,000 characters | 1,000,000 characters |")
        print("|---|---:|---:|---:|")
        for name, title in [("clickCommand1", "Click on Command1 to painted result"),
                            ("clickCommand2", "Click on Command2 to painted result"),
                            ("repaintText1", "Repaint of the box with the text")]:
            cells = [f"{window.get(f'{name}/{n}', float('nan')):.1f}"
                     for n in [10_000, 100_000, 1_000_000]]
            print(f"| {title} | " + " | ".join(cells) + " |")
        print(f"\nStart-up to the first painted window: {window.get('startUp', float('nan')):.1f} ms.")
        print("Targets: click on Command1 to painted result at most 50 ms for 10,000 characters "
              "and at most 150 ms for 100,000.")

    clicks = spaced_calls(peaks / "click.jsonl")
    simdutf_checks = simdutf_table(peaks / "simdutf.json")

    print("\nTargets (the conversion on the first table, the window on its own):\n")
    checks = []
    for size in [1 << 20, 16 << 20]:
        checks.append((f"German {size_name(size)}: Encode at least 2.5x ICU",
                       get(f"encode/german/{size}") / get(f"icu-encode/german/{size}") >= 2.5))
        checks.append((f"German {size_name(size)}: Decode at least 3x ICU",
                       get(f"decode/german/{size}") / get(f"icu-decode/german/{size}") >= 3))
    ascii_ok = all(get(f"{r}/ascii/{s}") / get(f"icu-{r}/ascii/{s}") >= 5
                   for r in ["encode", "decode"] for s in SIZES)
    checks.append(("ASCII: both at least 5x ICU at every size", ascii_ok))
    others = [(r, k, s) for r in ["encode", "decode"] for k in KINDS if k != "ascii" for s in SIZES]
    low = [f"{r} {k} {size_name(s)}" for r, k, s in others
           if get(f"{r}/{k}/{s}") / get(f"icu-{r}/{k}/{s}") < 1.5]
    checks.append(("Every other kind and size: at least 1.5x ICU"
                   + (f" (below: {', '.join(low)})" if low else ""), not low))
    flat = [f"{r} {k}" for r in ["encode", "decode"] for k in KINDS
            if get(f"{r}/{k}/{1 << 20}") / get(f"{r}/{k}/{64 << 20}") > 2]
    checks.append(("Cost per byte at 64 MiB at most 2x that at 1 MiB"
                   + (f" (above: {', '.join(flat)})" if flat else ""), not flat))
    if steady:
        # A missing figure counts as steep.
        steep = [f"{r} {k}" for r in ["encode", "decode"] for k in KINDS
                 if not steady.get(f"{r}/{k}/{1 << 20}", float("nan"))
                 / steady.get(f"{r}/{k}/{64 << 20}", float("nan")) <= 2]
        checks.append(("The same with fresh pages taken out (the last tables)"
                       + (f" (above: {', '.join(steep)})" if steep else ""), not steep))
    path = peaks / "peak-encode.txt"
    peak = int(path.read_text().split()[-1]) / 1024 if path.exists() else float("inf")
    checks.append((f"Peak memory of encoding 64 MiB of German at most 3x its size "
                   f"({peak / PEAK_SIZE_MIB:.2f}x)", peak <= 3 * PEAK_SIZE_MIB))
    if window:
        for count, limit in [(10_000, 50), (100_000, 150)]:
            value = window.get(f"clickCommand1/{count}", float("inf"))
            checks.append((f"Window: click to painted result for {count:,} characters at most "
                           f"{limit} ms ({value:.1f} ms)", value <= limit))
    checks += click_checks(clicks) + simdutf_checks
    for text, ok in checks:
        print(f"- {'met' if ok else 'MISSED'}: {text}")


if __name__ == "__main__":
    main()
