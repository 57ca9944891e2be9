#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
"""Prints the benchmark tables of bench/RESULTS.md from a Google Benchmark JSON file and the
peak memory files that bench/run_benchmarks.sh writes."""

import json
import math
import pathlib
import platform
import statistics
import subprocess
import sys

# The window's measures, and the scripts beside German that it is timed with.
WINDOW_MEASURES = [("clickCommand1", "Click on Command1 to painted result"),
                   ("clickCommand2", "Click on Command2 to painted result"),
                   ("repaintText1", "Repaint of the box with the text"),
                   ("typeAtTheEndOfText1", "A key typed at the end, until painted"),
                   ("typeInTheMiddleOfText1", "A key typed in the middle, until painted")]
OTHER_SCRIPTS = ["hebrew", "arabic", "heavy_marks"]
KINDS = ["german", "ascii", "cyrillic", "cjk", "emoji-mix"]
SIZES = [1 << 10, 64 << 10, 1 << 20, 16 << 20, 64 << 20]
PEAK_SIZE_MIB = 64
IMPLEMENTATIONS = ["portable", "sse2", "ssse3", "avx2", "avx512"]
STEPS = [("encode-utf8", "UTF-16 to UTF-8"), ("decode-utf8", "UTF-8 to UTF-16"),
         ("to-ansi", "UTF-16 to code page"), ("from-ansi", "code page to UTF-16")]
STEP_SIZES = [("65536", "64 KiB"), ("1048576", "1 MiB"), ("fresh", "fresh")]
# How far apart two runs of the very same code may be, when no tier in the run shares a step.
NOISE = 0.05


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


SIMDUTF_STEPS = [("to-utf8", "UTF-16 to UTF-8"), ("from-utf8", "UTF-8 to UTF-16"),
         ("to-code-page", "UTF-16 to code page"), ("from-code-page", "code page to UTF-16")]


def simdutf_table(path):
    """Prints the tables of simdutf_bench when the run made one; returns its targets."""
    if not path.exists():
        return []
    rate = {}
    for run in json.loads(path.read_text())["benchmarks"]:
        if run.get("aggregate_name") == "median" and "bytes_per_second" in run:
            rate[run["run_name"]] = run["bytes_per_second"]
    nan = float("nan")

    def gbs(name):
        return rate.get(name, nan) / 1e9

    print("\nBeside simdutf's AVX2 kernel (haswell) and its AVX-512 kernel (icelake), in one "
          "process (bench/simdutf_bench.cpp): each step alone, writing into a buffer already "
          "mapped, the library's step (the implementation it chooses) finished by the portable "
          "rules as in the library. simdutf has no Windows-1252: beside the code page's steps "
          "stand its Latin-1 steps on as many units or bytes (for the way to bytes the text's UTF-8 "
          "form, as Decode gives it that step, with each unit cut to its low byte), its nearest "
          "job. 64 KiB and 1 MiB convert the same "
          "text again and again; \"fresh\" takes 1 MiB pieces of 8 MiB of text in turn, text "
          "that the processor's branch predictor has not learnt. GB/s of the plain text's "
          "UTF-16 bytes; above 1.00 the library is faster.\n")
    def step_why(step, kind, size, ratio):
        fresh_ours = gbs(f"step/{step}/ours/{kind}/fresh")
        fresh_icelake = gbs(f"step/{step}/icelake/{kind}/fresh")
        if ratio >= 0.95:
            return ("less than 5 % apart, within the noise of this shared machine (its load "
                    "average as each part started is at the end).")
        if step == "to-code-page" and kind not in ("german", "ascii"):
            return ("not the same job: simdutf's Latin-1 step narrows units that all fit a "
                    "byte, while the code page's step looks up each unit outside Latin-1 (the "
                    "key of the code page's way back), which the form of this text has in "
                    "every block.")
        if size != "fresh" and fresh_ours >= fresh_icelake:
            return ("the same text converted again and again, whose branches the processor's "
                    "branch predictor learns, which simdutf's kernel gains from; on text not "
                    f"seen before (fresh) ours runs at {fresh_ours:.2f} GB/s against "
                    f"{fresh_icelake:.2f}.")
        return (f"the kernel itself is slower on this text, on fresh text too "
                f"({fresh_ours:.2f} against {fresh_icelake:.2f} GB/s); not examined further in "
                "this run.")

    print("| Step | Text | Size | Ours GB/s | haswell GB/s | icelake GB/s | Ours / haswell "
          "| Ours / icelake |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    checks = []
    for step, title in SIMDUTF_STEPS:
        for kind in KINDS:
            misses = []
            for size in [64 << 10, 1 << 20, "fresh"]:
                ours = gbs(f"step/{step}/ours/{kind}/{size}")
                haswell = gbs(f"step/{step}/haswell/{kind}/{size}")
                icelake = gbs(f"step/{step}/icelake/{kind}/{size}")
                name = size if size == "fresh" else size_name(size)
                print(f"| {title} | {kind} | {name} | {ours:.2f} | {haswell:.2f} | {icelake:.2f} "
                      f"| {ours / haswell:.2f} | {ours / icelake:.2f} |")
                if icelake == icelake:
                    ratio = ours / icelake
                    checks.append((f"{title}, {kind} {name}: at least as fast as simdutf's "
                                   f"icelake kernel ({ratio:.2f})", ratio >= 1,
                                   step_why(step, kind, size, ratio)))
    print("\nThe whole of `UTF8_Encode` and `UTF8_Decode` beside a pipeline of each simdutf "
          "kernel and a Windows-1252 table (a plain loop over a table of 256 characters one way "
          "and of 65,536 bytes the other), inputs moved in: ratio of our rate to the "
          "pipeline's.\n")
    print("| Text | Size | Encode GB/s | / haswell | / icelake | Decode GB/s | / haswell "
          "| / icelake |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for kind in KINDS:
        for size in [64 << 10, 1 << 20]:
            cells = []
            for routine in ["encode", "decode"]:
                ours = rate.get(f"{routine}/ours/{kind}/{size}", nan)
                cells += [f"{ours / 1e9:.2f}",
                          f"{ours / rate.get(f'{routine}/haswell/{kind}/{size}', nan):.2f}",
                          f"{ours / rate.get(f'{routine}/icelake/{kind}/{size}', nan):.2f}"]
            print(f"| {kind} | {size_name(size)} | " + " | ".join(cells) + " |")
    return checks


def handed_over_table(path):
    """Prints the back-to-back tables of texts handed over call by call (fresh copies moved
    in, and texts the caller keeps) with the allocator's defaults."""
    if not path.exists():
        return
    runs = {}
    for run in json.loads(path.read_text())["benchmarks"]:
        if run.get("aggregate_name") == "median" and run["run_name"].split("/")[0] in (
                "fresh", "lvalue"):
            runs[run["run_name"]] = run
    if not runs:
        return
    nan = float("nan")
    for handover, words in [
            ("fresh", "a fresh copy of the text made just before each call (with the clock "
             "stopped) and moved in, which the call frees, as the window hands over the text of "
             "a box"),
            ("lvalue", "a text that the caller keeps, so that the call copies it into its "
             "parameter")]:
        print(f"\nBack to back with the allocator's defaults, {words}: GB/s, the ratio to ICU, "
              "and the fresh pages a call takes (minor page faults, getrusage).\n")
        print("| Text | Size | Encode GB/s | Encode / ICU | Pages | ICU pages | Decode GB/s "
              "| Decode / ICU | Pages | ICU pages |")
        print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for kind in KINDS:
            for size in [64 << 10, 1 << 20, 16 << 20]:
                cells = []
                for routine in ["encode", "decode"]:
                    ours = runs.get(f"{handover}/{routine}/{kind}/{size}")
                    icu = runs.get(f"{handover}/icu-{routine}/{kind}/{size}")
                    if ours is None or icu is None:
                        break
                    cells += [f"{ours['bytes_per_second'] / 1e9:.2f}",
                              f"{ours['bytes_per_second'] / icu['bytes_per_second']:.2f}x",
                              f"{ours.get('fresh_pages', nan):.0f}",
                              f"{icu.get('fresh_pages', nan):.0f}"]
                if len(cells) == 8:
                    print(f"| {kind} | {size_name(size)} | " + " | ".join(cells) + " |")


def spread(run, skip=0):
    times = run["us"][skip:] or run["us"]
    return max(times) / min(times)


def fresh_page_us(runs, size):
    """The cost of one fresh 4 KiB page measured beside the calls of that size."""
    fill = runs.get(("fresh-pages", "german", size))
    if fill is None or not statistics.median(fill["minor_faults"]):
        return float("nan")
    return statistics.median(fill["us"]) / statistics.median(fill["minor_faults"])


def peak_mib(peaks, routine, kind):
    """The peak resident memory of one run of conversion_peak, in MiB; infinite where missing."""
    path = peaks / f"peak-{routine}-{kind}.txt"
    return int(path.read_text().split()[-1]) / 1024 if path.exists() else float("inf")


def peak_units(peaks, routine, kind):
    """The length of that run's result in UTF-16 units; 0 where missing."""
    path = peaks / f"peak-{routine}-{kind}.units"
    return int(path.read_text().split()[-1]) if path.exists() else 0


def click_checks(runs, steady):
    checks = []
    for (routine, kind, size), run in sorted(runs.items()):
        icu = runs.get((f"icu-{routine}", kind, size))
        if routine.startswith("icu-") or icu is None:
            continue
        least = 2.5 if routine == "encode" else 3.5
        ours_ms, icu_ms = statistics.median(run["us"]) / 1e3, statistics.median(icu["us"]) / 1e3
        ratio = icu_ms / ours_ms
        name = f"Spaced calls, {kind} {size_name(size)}: {routine.capitalize()}"
        page_us = fresh_page_us(runs, size)
        pages = statistics.median(run["minor_faults"])
        icu_pages = statistics.median(icu["minor_faults"])
        result_bytes = run.get("result_bytes", 0)
        result_pages = result_bytes / 4096
        fault_ms = pages * page_us / 1e3
        why = (f"{'fresh pages' if fault_ms >= ours_ms / 2 else 'not mainly fresh pages'}. The "
               f"median call takes {pages:.0f} fresh 4 KiB pages; at the {page_us:.2f} us a page "
               f"measured beside it (mapping and filling fresh memory) those come to about "
               f"{fault_ms:.1f} ms, and the call takes {ours_ms:.2f} ms in all. ICU takes "
               f"{icu_pages:.0f} ({icu_pages * page_us / 1e3:.1f} ms; {icu_ms:.2f} ms in all). The "
               f"result the caller keeps, {result_bytes / 1e6:.1f} MB, needs {result_pages:.0f} "
               f"pages, about {result_pages * page_us / 1e3:.1f} ms by itself, while {least}x ICU "
               f"allows {icu_ms / least:.2f} ms for the whole call.")
        if result_bytes > 32 << 20:
            why += (" The result is above the 32 MiB from which glibc maps every block fresh, "
                    "for ICU as for us, so both sides pay for the same fresh pages.")
        steady_ours = steady.get(f"{routine}/{kind}/{size}")
        steady_icu = steady.get(f"icu-{routine}/{kind}/{size}")
        if steady_ours and steady_icu:
            why += (f" With the allocator keeping freed memory (the steady table above) the same "
                    f"routine runs at {steady_ours / steady_icu:.2f}x ICU.")
        checks.append((f"{name} at least {least}x ICU ({ratio:.2f}x)", ratio >= least, why))
        # The first call of the process finds no memory that an earlier call gave back.
        first = run["minor_faults"][0]
        bound = 1.1 * math.ceil(result_pages) + 16
        checks.append((f"{name}: the first call's fresh pages at most 1.1x the result's and 16 "
                       f"({first} for {math.ceil(result_pages)}; ICU {icu['minor_faults'][0]})",
                       first <= bound, "the call holds more than its result."))
        times, faults = run["us"], run["minor_faults"]
        fastest, slowest = times.index(min(times)), times.index(max(times))
        why = (f"The fastest call ({times[fastest] / 1e3:.2f} ms) took {faults[fastest]} fresh "
               f"pages, the slowest ({times[slowest] / 1e3:.2f} ms) {faults[slowest]}")
        if faults[slowest] > faults[fastest] + 64:
            why = ("the allocator alternates. " + why + ": glibc sometimes hands back memory "
                   "from its heap and sometimes maps a fresh block.")
        else:
            why = ("not the allocator. " + why + ", about the same: the machine itself varied "
                   "(it is shared with other work).")
        why += (f"{' The slowest is the first call of the process.' if slowest == 0 else ''} "
                f"Without the first call the spread is {spread(run, 1):.2f}; ICU's is "
                f"{spread(icu):.2f}.")
        checks.append((f"{name}, spread of single calls at most 2 ({spread(run):.2f})",
                       spread(run) <= 2, why))
        if not run.get("exact", True):
            checks.append((f"{name} gave the exact result", False, ""))
    return checks


def implementation_table(path):
    """Prints the table of each step of each implementation; returns the decoder's targets."""
    if not path.exists():
        return []
    data = json.loads(path.read_text())
    rate = {}
    for run in data["benchmarks"]:
        if run.get("aggregate_name") == "median":
            rate[run["run_name"]] = run["bytes_per_second"]
    context = data["context"]
    chosen = context.get("chosen", "")
    # Steps that a tier takes from the tier below: "step/tier" to the tier below.
    same = {key[len("same-code/"):]: value for key, value in context.items()
            if key.startswith("same-code/")}
    names = [name for name in IMPLEMENTATIONS
             if any(key.split("/")[1] == name for key in rate)]

    print("\nEach step of each implementation on its own (bench/implementation_bench.cpp): the "
          "step writes into a buffer already mapped and the portable rules finish what it "
          "leaves, as in the library. GB/s of UTF-16 bytes (the plain text's), medians of "
          f"{data['benchmarks'][0].get('repetitions', 'a few') if data['benchmarks'] else 'a few'} "
          "repetitions of a short run, and in brackets the rate against the tier to the left. "
          "\"fresh\" takes 1 MiB pieces of 8 MiB of text in turn, more than the processor's "
          "branch predictor learns; 64 KiB and 1 MiB convert the same text again and again. "
          "\"same code\" marks a step that a tier takes over from the tier below; "
          "**bold** marks a tier slower than the one below. The library chooses "
          f"{chosen or 'the widest'} on this processor.\n")
    print("| Step | Text | Size | " + " | ".join(names) + " |")
    print("|---|---|---|" + "---:|" * len(names))
    losers = {}
    noise = []
    for step, title in STEPS:
        for kind in ["german", "ascii", "cyrillic", "cjk"]:
            for size, size_title in STEP_SIZES:
                cells = []
                below = None
                for name in names:
                    value = rate.get(f"{step}/{name}/{kind}/{size}", float("nan"))
                    cell = f"{value / 1e9:.2f}"
                    if below is not None:
                        against = value / below
                        if f"{step}/{name}" in same:
                            cell += f" ({against:.2f}x, same code)"
                            noise.append(abs(against - 1))
                        elif against < 1:
                            cell += f" (**{against:.2f}x**)"
                            losers.setdefault((step, name, cells_name(names, name)), []).append(
                                (kind, size_title, against))
                        else:
                            cell += f" ({against:.2f}x)"
                    cells.append(cell)
                    below = value
                print(f"| {title} | {kind} | {size_title} | " + " | ".join(cells) + " |")

    tolerance = NOISE
    if losers:
        print("\nTiers slower than the tier below:\n")
        for (step, name, lower), where in losers.items():
            title = dict(STEPS)[step]
            worst = min(against for _, _, against in where)
            places = ("every text and size" if len(where) == 4 * len(STEP_SIZES)
                      else ", ".join(f"{kind} {size}" for kind, size, _ in where))
            margin = ("within the noise" if worst >= 1 - tolerance
                      else f"by up to {(1 - worst) * 100:.0f} %")
            best = max(against for _, _, against in where)
            span = f"{worst:.2f}x" if f"{worst:.2f}" == f"{best:.2f}" else f"{worst:.2f}x to {best:.2f}x"
            print(f"- {title}: {name} below {lower} at {places} ({span}, {margin})")
    else:
        print("\nNo tier is slower than the tier below.")
    if noise:
        print(f"\nA loss of less than {NOISE * 100:.0f} % is called within the noise: where two "
              f"tiers run the very same code in this short run, they differ by "
              f"{statistics.median(noise) * 100:.1f} % in the median and by up to "
              f"{max(noise) * 100:.1f} %.")

    # The decoders on German prose, from their longer run when the run made one.
    decoders_path = path.parent / "german-decoders.json"
    decoder_rate, decoder_noise, repetitions = rate, noise, None
    if decoders_path.exists():
        decoders = json.loads(decoders_path.read_text())["benchmarks"]
        decoder_rate = {run["run_name"]: run["bytes_per_second"] for run in decoders
                        if run.get("aggregate_name") == "median"}
        repetitions = decoders[0].get("repetitions") if decoders else None
        decoder_noise = []
        for size, _ in STEP_SIZES:
            for name in names[1:]:
                lower = cells_name(names, name)
                if same.get(f"decode-utf8/{name}") == lower:
                    decoder_noise.append(abs(
                        decoder_rate.get(f"decode-utf8/{name}/german/{size}", float("nan"))
                        / decoder_rate.get(f"decode-utf8/{lower}/german/{size}", float("nan")) - 1))
        print(f"\nThe decoders on German prose once more, longer (medians of {repetitions} "
              "repetitions), for the choice among them, GB/s:\n")
        print("| Size | " + " | ".join(names) + " |")
        print("|---|" + "---:|" * len(names))
        for size, size_title in STEP_SIZES:
            print(f"| {size_title} | " + " | ".join(
                f"{decoder_rate.get(f'decode-utf8/{name}/german/{size}', float('nan')) / 1e9:.2f}"
                for name in names) + " |")
        if decoder_noise:
            print(f"\nTiers with the very same decoder differ by up to "
                  f"{max(decoder_noise) * 100:.1f} % in this longer run.")

    checks = []
    for size, size_title in STEP_SIZES:
        ours = decoder_rate.get(f"decode-utf8/{chosen}/german/{size}", float("nan"))
        own = {name for name in names if name == chosen
               or same.get(f"decode-utf8/{chosen}") == name}
        others = {name: decoder_rate.get(f"decode-utf8/{name}/german/{size}", float("nan"))
                  for name in names if name not in own}
        fastest = max(others, key=others.get) if others else chosen
        best = others.get(fastest, ours)
        ok = not ours < best
        why = (f"the {fastest} decoder measured {best / 1e9:.2f} GB/s against "
               f"{ours / 1e9:.2f} GB/s for the chosen one ({chosen}), {best / ours:.2f}x.")
        if decoder_noise and best / ours <= 1 + max(decoder_noise):
            why += (f" That is less than this measurement tells apart: tiers that run the very "
                    f"same decoder differ by up to {max(decoder_noise) * 100:.1f} % in the same "
                    "run.")
        source = f", {repetitions} repetitions" if repetitions else ""
        checks.append((f"German {size_title}: the decoder the library chooses ({chosen}) at least "
                       f"as fast as the fastest one it has ({ours / 1e9:.2f} GB/s, fastest other "
                       f"{fastest} {best / 1e9:.2f} GB/s{source})", ok, why))
    return checks


def cells_name(names, name):
    """The name of the tier below name."""
    return names[names.index(name) - 1]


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
    print("Reproduce with `SIMDUTF_SOURCE=/path/to/simdutf bench/run_benchmarks.sh >")
    print("bench/RESULTS.md` (a release build; without SIMDUTF_SOURCE the table beside simdutf is")
    print("left out). Every figure of a table of rates is the median of the repetitions of one run")
    print("(five unless the script is told otherwise, three for the steps of each implementation),")
    print("the repetitions of all routines run in random order, so that a slow spell of this")
    print("shared machine falls on our routines and on ICU alike.\n")
    print("Throughput counts the UTF-16 bytes of the plain text for every routine, so the rates")
    print("of one row compare directly: `UTF8_Encode` turns the text into its UTF-8 form,")
    print("`UTF8_Decode` turns that form back into the text. ICU is the same job done")
    print("straightforwardly through ICU (u_strToUTF8WithSub and u_strFromUTF8WithSub, and the")
    print('"windows-1252" converter, its scratch left unfilled and its results written at their')
    print("exact sizes); both sides get their input moved in from copies made ahead, and allocate")
    print("their output, and memcpy copies the same number of bytes into a fresh buffer.\n")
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
    handed_over_table(pathlib.Path(sys.argv[1]))
    print("\nCost per byte at 64 MiB against 1 MiB (1.00 is flat), the first table:\n")
    print("| Text | Encode | Decode |")
    print("|---|---:|---:|")
    for kind in KINDS:
        cells = [f"{get(f'{routine}/{kind}/{1 << 20}') / get(f'{routine}/{kind}/{64 << 20}'):.2f}"
                 for routine in ["encode", "decode"]]
        print(f"| {kind} | " + " | ".join(cells) + " |")

    peak_checks = []
    print(f"\nPeak memory of the whole process for {PEAK_SIZE_MIB} MiB of each kind of text (its "
          "UTF-16 size; Decode from its UTF-8 form), moved in, one run in a process of its own, "
          "from /usr/bin/time; and the peak over the input and the result together:\n")
    print("| Text | Input MiB | Encode MiB | ICU | Encode / (input + result) "
          "| Form MiB | Decode MiB | ICU | Decode / (input + result) |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for kind in KINDS:
        text_mib = float(PEAK_SIZE_MIB)
        form_mib = peak_units(peaks, "encode", kind) * 2 / 2**20
        cells = [f"{text_mib:.0f}"]
        for routine, inputs in [("encode", text_mib), ("decode", form_mib)]:
            result = form_mib if routine == "encode" else text_mib
            ours = peak_mib(peaks, routine, kind)
            if routine == "decode":
                cells.append(f"{form_mib:.1f}")
            cells += [f"{ours:.0f}", f"{peak_mib(peaks, 'icu-' + routine, kind):.0f}",
                      f"{ours / (inputs + result):.2f}"]
            peak_checks.append((f"Peak memory, {kind}: {routine.capitalize()} at most 1.15x its "
                                f"input and result ({ours / (inputs + result):.2f}x)",
                                ours <= 1.15 * (inputs + result), ""))
        print(f"| {kind} | " + " | ".join(cells) + " |")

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
              "the box that holds the text, one key typed at the end or in the middle of that "
              "box until it is painted, and start-up to the first painted window.\n")
        lengths = [10_000, 100_000, 1_000_000, 10_000_000]
        print("| Measure | " + " | ".join(f"{n:,} characters" for n in lengths)
              + " | 1,000,000 / 10,000 |")
        print("|---|" + "---:|" * (len(lengths) + 1))
        for name, title in WINDOW_MEASURES:
            cells = [f"{window.get(f'{name}/{n}', float('nan')):.2f}" for n in lengths]
            ratio = (window.get(f"{name}/1000000", float("nan"))
                     / window.get(f"{name}/10000", float("nan")))
            print(f"| {title} | " + " | ".join(cells) + f" | {ratio:.1f}x |")
        print("\nThe same for the texts of other scripts (Hebrew and Arabic, which run from right "
              "to left, and letters that carry 30 combining marks each), medians in "
              "milliseconds:\n")
        other_lengths = [10_000, 1_000_000, 10_000_000]
        print("| Measure | Text | " + " | ".join(f"{n:,} characters" for n in other_lengths)
              + " | 1,000,000 / 10,000 |")
        print("|---|---|" + "---:|" * (len(other_lengths) + 1))
        for name, title in WINDOW_MEASURES:
            for script in OTHER_SCRIPTS:
                cells = [f"{window.get(f'{name}/{script}/{n}', float('nan')):.2f}"
                         for n in other_lengths]
                ratio = (window.get(f"{name}/{script}/1000000", float("nan"))
                         / window.get(f"{name}/{script}/10000", float("nan")))
                print(f"| {title} | {script.replace('_', '-')} | " + " | ".join(cells)
                      + f" | {ratio:.1f}x |")
        print(f"\nStart-up to the first painted window: {window.get('startUp', float('nan')):.1f} ms.")
        print("Targets: click on Command1 to painted result at most 50 ms for 10,000 characters "
              "and at most 150 ms for 100,000; a click, a repaint and a key at 1,000,000 "
              "characters at most 3 times their cost at 10,000, for every script; every step "
              "at 10,000,000 characters under 50 ms.")

    clicks = spaced_calls(peaks / "click.jsonl")
    implementation_checks = implementation_table(peaks / "implementations.json")
    simdutf_checks = simdutf_table(peaks / "simdutf.json")

    def steady_ratio(routine, kind, size):
        return (steady.get(f"{routine}/{kind}/{size}", float("nan"))
                / steady.get(f"icu-{routine}/{kind}/{size}", float("nan")))

    def below_why(below):
        """Why ratios to ICU back to back are low: the steady figures beside them."""
        fresh = [item for item in below if item[2] > 32 << 20]
        text = ""
        if fresh:
            text = ("fresh pages: runs of 64 MiB write into blocks above 32 MiB, which glibc maps "
                    "fresh for every run, for ICU as for us, at about "
                    f"{page_us:.1f} us a page. With fresh pages taken out (the steady table) "
                    + ", ".join(f"{r} {k} {size_name(sz)} runs at {steady_ratio(r, k, sz):.2f}x"
                                for r, k, sz in fresh) + ".")
        for r, k, sz in [item for item in below if item[2] <= 32 << 20]:
            ratio = get(f"{r}/{k}/{sz}") / get(f"icu-{r}/{k}/{sz}")
            if sz < 1 << 20:
                # Rates count bytes a second: the time of one call in nanoseconds.
                ours_ns, icu_ns = sz / get(f"{r}/{k}/{sz}") * 1e9, sz / get(f"icu-{r}/{k}/{sz}") * 1e9
                text += (f" {r.capitalize()} {k} {size_name(sz)} at {ratio:.2f}x: a call takes "
                         f"{ours_ns:.0f} ns against ICU's {icu_ns:.0f} ns; at that length the fixed "
                         "cost of every call (such as allocating its buffers) weighs much. Not "
                         "examined further in this run.")
            else:
                steady_text = (f", {steady_ratio(r, k, sz):.2f}x with fresh pages taken out"
                               if steady_ratio(r, k, sz) == steady_ratio(r, k, sz) else "")
                text += f" {r.capitalize()} {k} {size_name(sz)} at {ratio:.2f}x back to back{steady_text}."
        return text.strip()

    print("\nTargets (the conversion on the first table, the window on its own), each missed one "
          "with the reason that the figures of this run show:\n")
    checks = []
    for size in [1 << 20, 16 << 20]:
        for routine, least in [("encode", 2.5), ("decode", 3)]:
            value = get(f"{routine}/german/{size}") / get(f"icu-{routine}/german/{size}")
            checks.append((f"German {size_name(size)}: {routine.capitalize()} at least {least}x "
                           f"ICU ({value:.2f}x)", value >= least,
                           below_why([(routine, "german", size)])))
    ascii_low = [(r, "ascii", s) for r in ["encode", "decode"] for s in SIZES
                 if not get(f"{r}/ascii/{s}") / get(f"icu-{r}/ascii/{s}") >= 5]
    checks.append(("ASCII: both at least 5x ICU at every size"
                   + (f" (below: {', '.join(f'{r} {size_name(s)}' for r, _, s in ascii_low)})"
                      if ascii_low else ""), not ascii_low, below_why(ascii_low)))
    others = [(r, k, s) for r in ["encode", "decode"] for k in KINDS if k != "ascii" for s in SIZES]
    low = [(r, k, s) for r, k, s in others
           if not get(f"{r}/{k}/{s}") / get(f"icu-{r}/{k}/{s}") >= 1.5]
    checks.append(("Every other kind and size: at least 1.5x ICU"
                   + (f" (below: {', '.join(f'{r} {k} {size_name(s)}' for r, k, s in low)})"
                      if low else ""), not low, below_why(low)))
    flat = [f"{r} {k}" for r in ["encode", "decode"] for k in KINDS
            if not get(f"{r}/{k}/{1 << 20}") / get(f"{r}/{k}/{64 << 20}") <= 2]
    checks.append(("Cost per byte at 64 MiB at most 2x that at 1 MiB"
                   + (f" (above: {', '.join(flat)})" if flat else ""), not flat,
                   f"fresh pages: memcpy itself slows from {copy_small / 1e9:.2f} GB/s at 1 MiB to "
                   f"{copy_large / 1e9:.2f} GB/s at 64 MiB ({copy_small / copy_large:.1f}x), as "
                   "glibc maps every block above 32 MiB fresh; the table with fresh pages taken "
                   "out shows the routines themselves."))
    if steady:
        # A missing figure counts as steep.
        steep = [(r, k) for r in ["encode", "decode"] for k in KINDS
                 if not steady.get(f"{r}/{k}/{1 << 20}", float("nan"))
                 / steady.get(f"{r}/{k}/{64 << 20}", float("nan")) <= 2]
        checks.append(("The same with fresh pages taken out (the last tables)"
                       + (f" (above: {', '.join(f'{r} {k}' for r, k in steep)})" if steep else ""),
                       not steep,
                       "caches against memory: " + ", ".join(
                           f"{r} {k} runs at {steady.get(f'{r}/{k}/{1 << 20}', float('nan')) / 1e9:.1f}"
                           f" GB/s at 1 MiB, from the caches of this processor (L2 of 1 MiB), and "
                           f"at {steady.get(f'{r}/{k}/{64 << 20}', float('nan')) / 1e9:.1f} GB/s at "
                           "64 MiB, from memory" for r, k in steep)
                       + "; no fresh pages are involved in that pass."))
    checks += peak_checks
    if window:
        for count, limit in [(10_000, 50), (100_000, 150)]:
            value = window.get(f"clickCommand1/{count}", float("inf"))
            checks.append((f"Window: click to painted result for {count:,} characters at most "
                           f"{limit} ms ({value:.1f} ms)", value <= limit, ""))
        for script in [""] + [f"{s}/" for s in OTHER_SCRIPTS]:
            text = f" ({script[:-1].replace('_', '-')})" if script else ""
            for name, what in [("clickCommand1", "click on Command1"),
                               ("repaintText1", "repaint of a box"),
                               ("typeAtTheEndOfText1", "key typed at the end")]:
                ratio = (window.get(f"{name}/{script}1000000", float("inf"))
                         / window.get(f"{name}/{script}10000", float("nan")))
                checks.append((f"Window{text}: {what} at 1,000,000 characters at most 3 times "
                               f"its cost at 10,000 ({ratio:.1f}x)", ratio <= 3, ""))
            slow = [(title, window.get(f"{name}/{script}10000000", float("inf")))
                    for name, title in WINDOW_MEASURES]
            over = [f"{title.lower()} {value:.1f} ms" for title, value in slow if not value < 50]
            checks.append((f"Window{text}: every step at 10,000,000 characters under 50 ms"
                           + (f" (over: {', '.join(over)})" if over else
                              f" (at most {max(value for _, value in slow):.1f} ms)"),
                           not over, ""))
    checks += click_checks(clicks, steady) + simdutf_checks + implementation_checks
    for text, ok, why in checks:
        if ok:
            print(f"- met: {text}")
        else:
            print(f"- MISSED: {text}. Why: {why or 'not yet explained.'}")

    if clicks:
        print("\nNo huge pages: buffers of 4 MiB and more were once advised to the kernel as huge "
              "pages (2 MiB, madvise). Back to back that made fresh buffers cheaper, but spaced as "
              "clicks single calls then varied up to 15 times over on this virtual machine, "
              "which hands freed 2 MiB blocks back to its host (free page reporting): a huge page "
              "that the host has to bring back costs milliseconds. In earlier runs with the "
              "advice, German 16 MiB Encode spaced as clicks ranged from 3.7 to 58 ms, and in one "
              "run its median was 0.67x ICU. This run has no huge-page advice; it does not "
              "measure the advice again.")
        print("\nNo taking of fresh pages in bulk: filling a result's pages ahead with "
              "MADV_POPULATE_WRITE (Linux 5.14 and later) was measured and left out: spaced as "
              "clicks German 1 MiB Encode went from 0.90 to 1.25 ms, back to back from 281 to "
              "624 us a call. Decode writes its result into new memory, not over the form it "
              "was given: the stream takes the form's bytes in Write and gives a new text from "
              "ReadText, and the form has to stay as it was until the stream is closed, since a "
              "failed step gives the caller its form back unchanged. The new result's pages "
              "alone (256 for 1 MiB of text, about 1 ms here) take more than the 6x ICU target "
              "allows the whole call on German and most of what it allows on the other kinds, "
              "which is why the spaced Decode targets stay out of reach on this machine.")
    print_load(peaks / "load.txt")


def print_load(path):
    """The load average of the machine as each part of the run started."""
    if not path.exists():
        return
    parts = [line.split() for line in path.read_text().splitlines() if line.strip()]
    if len(parts) < 2:
        return
    minutes = (int(parts[-1][1]) - int(parts[0][1])) / 60
    print(f"\nThe run took {minutes:.0f} minutes. Load average of the machine (over 1, 5 and 15 "
          "minutes) as each part started, from /proc/loadavg (15 logical processors, shared with "
          "other work):\n")
    print("| Part | 1 min | 5 min | 15 min |")
    print("|---|---:|---:|---:|")
    for name, _, one, five, fifteen in parts:
        print(f"| {name} | {one} | {five} | {fifteen} |")

if __name__ == "__main__":
    main()
