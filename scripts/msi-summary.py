#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
"""Gives an MSI package the package code and the times that two builds of one source share:
wixl writes a random package code (the revision number of the summary information) and the
time of the build. Changes the values in place, at their sizes, through Debian's
python3-olefile.

Usage: msi-summary.py MSI PACKAGE_CODE UNIX_TIME
"""

import struct
import sys

import olefile

REVISION_NUMBER, CREATED, LAST_SAVED = 9, 12, 13
VT_LPSTR, VT_FILETIME = 0x1E, 0x40


def main():
    path, code, unix_time = sys.argv[1], sys.argv[2].encode("ascii"), int(sys.argv[3])
    # 100-nanosecond steps since 1601.
    filetime = struct.pack("<Q", (unix_time + 11644473600) * 10_000_000)
    with olefile.OleFileIO(path, write_mode=True) as package:
        name = "\x05SummaryInformation"
        stream = bytearray(package.openstream(name).read())
        (section,) = struct.unpack_from("<I", stream, 44)
        _, count = struct.unpack_from("<II", stream, section)
        found = set()
        for index in range(count):
            pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * index)
            at = section + offset
            (kind,) = struct.unpack_from("<I", stream, at)
            if pid == REVISION_NUMBER and kind == VT_LPSTR:
                (length,) = struct.unpack_from("<I", stream, at + 4)
                if length != len(code) + 1:
                    sys.exit(f"{path}: a package code of {length - 1} characters")
                stream[at + 8:at + 8 + len(code)] = code
                found.add(pid)
            elif pid in (CREATED, LAST_SAVED) and kind == VT_FILETIME:
                stream[at + 4:at + 12] = filetime
                found.add(pid)
        if found != {REVISION_NUMBER, CREATED, LAST_SAVED}:
            sys.exit(f"{path}: the summary information lacks {sorted({9, 12, 13} - found)}")
        package.write_stream(name, bytes(stream))


if __name__ == "__main__":
    main()
