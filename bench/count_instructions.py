#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
"""Counts the instructions that one call of a step executes, under qemu-user.

qemu logs the guest instructions of each block it translates (-d in_asm) and a line before
each block it runs (-d exec); with -d nochain it runs no block straight from another, so that
every block that runs is logged. The count of a call is the sum, over the blocks run from the
entry of the marker utf8k_count_from to that of utf8k_count_to (bench/instruction_count.cpp),
of each block's instructions. With --check, a call is counted once more with one instruction
per block (-singlestep), where every instruction run is a logged block of its own, and the two
counts must agree.

Usage: count_instructions.py [--check] [--simdutf] [--units N] PROGRAM [QEMU_LIBRARY_ROOT]
Prints the Markdown section of bench/RESULTS.md.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

STEPS = [
    ("to-utf8", "UTF-16 to UTF-8"),
    ("from-utf8", "UTF-8 to UTF-16"),
    ("to-code-page", "UTF-16 to Windows-1252"),
    ("from-code-page", "Windows-1252 to UTF-16"),
]
KINDS = ["ascii", "german", "cyrillic", "cjk", "emoji-mix"]

TRACE = re.compile(r"^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/")
INSTRUCTION = re.compile(r"^0x([0-9a-f]+):\s")


def first_line(command):
    """The first line a program prints."""
    result = subprocess.run(command, capture_output=True, text=True, check=True)
    return (result.stdout or result.stderr).splitlines()[0].strip()


def count(program, root, step, side, kind, units, singlestep=False):
    """The input's size in bytes and the instructions of one call."""
    with tempfile.TemporaryDirectory() as directory:
        log = os.path.join(directory, "qemu.log")
        command = ["qemu-aarch64", "-L", root]
        if singlestep:
            command.append("-singlestep")
        command += ["-d", "in_asm,exec,nochain", "-D", log, program, step, side, kind, str(units)]
        result = subprocess.run(command, capture_output=True, text=True, check=True)
        size = int(result.stdout.split()[0])
        lengths = {}
        block_start = None
        total = 0
        counting = False
        with open(log, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                if line.startswith("IN:"):
                    block_start = None
                    continue
                found = INSTRUCTION.match(line)
                if found:
                    address = int(found.group(1), 16)
                    if block_start is None:
                        block_start = address
                        lengths[block_start] = 0
                    lengths[block_start] += 1
                    continue
                found = TRACE.match(line)
                if not found:
                    continue
                block_start = None
                name = line.rstrip().rsplit("] ", 1)[-1]
                if name == "utf8k_count_from":
                    counting = True
                elif name == "utf8k_count_to":
                    if not counting:
                        raise RuntimeError("the markers ran out of order")
                    return size, total
                if counting:
                    total += lengths[int(found.group(1), 16)]
        raise RuntimeError(f"no markers in the log of {' '.join(command)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("root", nargs="?", default="/usr/aarch64-linux-gnu")
    parser.add_argument("--units", type=int, default=32768)
    parser.add_argument("--simdutf", action="store_true")
    parser.add_argument("--check", action="store_true")
    arguments = parser.parse_args()

    if arguments.check:
        for side in ["portable", "neon"]:
            blocks = count(arguments.program, arguments.root, "from-utf8", side, "cjk", 2048)
            single = count(arguments.program, arguments.root, "from-utf8", side, "cjk", 2048, True)
            if blocks != single:
                sys.exit(f"counts by block {blocks} and by instruction {single} differ ({side})")
            print(f"check: {side} from-utf8 cjk 2048 units, {blocks[1]} instructions both ways",
                  file=sys.stderr)

    sides = ["portable", "neon"] + (["simdutf"] if arguments.simdutf else [])
    print("## Instructions per input byte on aarch64, counted under qemu (not times)")
    print()
    print(
        f"Counted with `bench/count_instructions.sh`: one call of each step on {arguments.units} "
        "UTF-16 units of each kind of text, as the two routines use the steps: UTF-16 to UTF-8 "
        "reads the text, the other three its UTF-8 form (the bytes, or for UTF-16 to "
        "Windows-1252 one character for each byte); built for aarch64 with the release "
        "options, run under qemu-user, which logs every block of guest instructions it runs. "
        "These are the "
        "instructions executed per byte of input, not a speed: qemu runs every instruction at "
        "its own cost, and on a real processor a table look-up, a load that misses the cache "
        "and a mispredicted branch cost very different times. No ARM machine was at hand to "
        "time the kernels on."
    )
    print()
    compiler = first_line(["aarch64-linux-gnu-g++", "--version"])
    emulator = first_line(["qemu-aarch64", "--version"])
    print(f"Built by {compiler}; run by {emulator}.")
    print()
    if arguments.simdutf:
        simdutf = subprocess.run(
            ["qemu-aarch64", "-L", arguments.root, arguments.program, "from-code-page", "simdutf",
             "ascii", "16"], capture_output=True, text=True, check=True).stderr.strip()
        print(
            f"simdutf ({simdutf}) is built the same way: "
            "convert_utf16le_to_utf8 and convert_utf8_to_utf16le (which refuse ill-formed input "
            "instead of replacing it), and for the code page its Latin-1 kernels, a narrower job "
            "(convert_utf16le_to_latin1 on the form's units cut to their low bytes, "
            "convert_latin1_to_utf16le)."
        )
        print()
    print(
        "Each step of the library is its kernel finished by the portable rules, as the library "
        "calls it. The last columns: the portable count over the NEON one, and the NEON count "
        "over simdutf's (below 1: fewer instructions than simdutf's kernel)."
        if arguments.simdutf else
        "Each step of the library is its kernel finished by the portable rules, as the library "
        "calls it. The last column: the portable count over the NEON one."
    )
    print()
    header = "| Step | Text | " + " | ".join(sides) + " | portable / neon |"
    if arguments.simdutf:
        header += " neon / simdutf |"
    print(header)
    print("|---|---|" + "---:|" * (len(sides) + 1 + (1 if arguments.simdutf else 0)))
    for step, title in STEPS:
        for kind in KINDS:
            figures = {}
            for side in sides:
                size, instructions = count(
                    arguments.program, arguments.root, step, side, kind, arguments.units)
                figures[side] = instructions / size
            row = f"| {title} | {kind} | " + " | ".join(f"{figures[s]:.2f}" for s in sides)
            row += f" | {figures['portable'] / figures['neon']:.1f}x |"
            if arguments.simdutf:
                row += f" {figures['neon'] / figures['simdutf']:.2f} |"
            print(row)


if __name__ == "__main__":
    main()
