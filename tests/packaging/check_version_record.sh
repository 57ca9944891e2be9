#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Compiles the Windows version record with mingw-w64's windres, as a Windows build does, or
# takes the resources of a built executable, decompiles them and checks what they hold: every resource in German
# (language 7, sublanguage 1), the string table "040704B0" (German, Unicode), the translation
# 0x407 with code page 1200, the numeric versions that match the FileVersion and
# ProductVersion strings, and exactly the string fields given, with exactly their values.
# Usage: check_version_record.sh RC_FILE|EXE_FILE NAME=VALUE...
set -euo pipefail
rc=$1
shift

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
windres=x86_64-w64-mingw32-windres
command -v "$windres" >/dev/null || fail "$windres is missing (binutils-mingw-w64-x86-64)"
[ -f "$rc" ] || fail "$rc is missing"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$(head -c 2 "$rc")" = MZ ]; then
    # A Windows executable: windres reads the resource section of the PE file.
    "$windres" -i "$rc" -O rc -o "$work/record.rc" || fail "windres cannot read $rc"
else
    command -v clang >/dev/null || fail "clang is missing"
    # Without mingw-w64's gcc, clang preprocesses for the Windows target, with mingw-w64's
    # headers.
    "$windres" --preprocessor=clang --preprocessor-arg=--target=x86_64-w64-mingw32 \
        --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED \
        -i "$rc" -o "$work/record.res" || fail "windres cannot compile $rc"
    "$windres" -i "$work/record.res" -O rc -o "$work/record.rc" || fail "windres cannot decompile"
fi
decompiled=$(<"$work/record.rc")

# The string fields as NAME=VALUE lines, their values undone from windres's escapes: "" for a
# quote, \ooo (octal) below 256, \xhhhh above, surrogate pairs as two \xhhhh.
fields=$(perl -CO -ne '
    next unless /^\s*VALUE "([^"]+)", L?"(.*)"\s*$/;
    my ($name, $value) = ($1, $2);
    my %control = (n => "\n", r => "\r", t => "\t", a => "\a", b => "\b", f => "\f", v => "\x0b");
    $value =~ s{""|\\x([0-9a-fA-F]{4})|\\([0-7]{3})|\\(.)}{
        defined $1 ? chr(hex $1) : defined $2 ? chr(oct $2) : defined $3 ? ($control{$3} // $3) : q(")
    }ge;
    $value =~ s{([\x{D800}-\x{DBFF}])([\x{DC00}-\x{DFFF}])}{
        chr(0x10000 + (ord($1) - 0xD800) * 0x400 + ord($2) - 0xDC00)
    }ge;
    print "$name=$value\n";
' <<<"$decompiled")

failures=0
check() { # what, found, expected
    if [ "$2" = "$3" ]; then
        echo "ok    $1: $2"
    else
        echo "WRONG $1: found '$2', expected '$3'"
        failures=$((failures + 1))
    fi
}

languages=$(grep -E '^LANGUAGE ' <<<"$decompiled" | sort -u | paste -sd ' ')
check "resource language" "$languages" "LANGUAGE 7, 1"
check "string table" "$(sed -n 's/^ *BLOCK "\([0-9A-Fa-f]\{8\}\)".*/\1/p' <<<"$decompiled")" "040704B0"
check "translation" "$(sed -n 's/^ *VALUE "Translation", //p' <<<"$decompiled")" "0x407, 1200"

expected_names=()
for pair in "$@"; do
    name=${pair%%=*}
    expected_names+=("$name")
    found=$(grep -m1 "^$name=" <<<"$fields" || true)
    check "$name" "${found#*=}" "${pair#*=}"
done
check "string fields" "$(cut -d= -f1 <<<"$fields" | sort | paste -sd ' ')" \
    "$(printf '%s\n' "${expected_names[@]}" | sort | paste -sd ' ')"

for kind in FILEVERSION PRODUCTVERSION; do
    string_name=FileVersion
    [ "$kind" = PRODUCTVERSION ] && string_name=ProductVersion
    version=$(grep -m1 "^$string_name=" <<<"$fields" | cut -d= -f2- || true)
    [[ $version =~ ^([0-9]+)\.([0-9]+)$ ]] || fail "$string_name '$version' is no MAJOR.MINOR"
    check "$kind" "$(sed -n "s/^ *$kind //p" <<<"$decompiled")" \
        "$((10#${BASH_REMATCH[1]})), $((10#${BASH_REMATCH[2]})), 0, 0"
done

[ "$failures" -eq 0 ] || fail "$failures field(s) of the version record differ"
echo "The version record reads back as expected."
