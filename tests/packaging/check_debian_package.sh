#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds the .deb with CPack into a temporary folder and checks that the Debian package
# depends on the Qt libraries that the program links, as dpkg-shlibdeps finds them, that it
# carries its copyright file, changelog and manual pages, and that lintian --pedantic finds no
# error or warning in it. Tags that the package must not have at any level: those of a stripped
# program and a full description, and, when HARDENED is ON, those of the hardening flags that
# show in the binary. (hardening-no-fortify-functions may stay: the program calls libc only on
# buffers whose size the compiler cannot know, so no call has a checking variant to take.)
# A second cpack, with the installed files' times changed and SOURCE_DATE_EPOCH not set, gives
# the same bytes. Without lintian, the lintian part is skipped (exit code 77).
# Usage: check_debian_package.sh BUILD_DIR HARDENED
set -euo pipefail
build=$1 hardened=${2:-OFF}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (dpkg-dev)"

output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT

log=$(env -u SOURCE_DATE_EPOCH cpack --config "$build/CPackConfig.cmake" -B "$output" 2>&1) ||
    fail "cpack: $log"
packages=("$output"/*.deb)
[ -f "${packages[0]}" ] || fail "cpack wrote no .deb: $log"
[ ${#packages[@]} -eq 1 ] || fail "cpack wrote more than one .deb: ${packages[*]}"
deb=${packages[0]}

info=$(dpkg-deb -I "$deb")
echo "$info"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for library in libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "$library is not among the Depends"
done
echo "$(basename "$deb") depends on the Qt libraries"

contents=$(dpkg-deb -c "$deb")
for file in copyright changelog.gz; do
    grep -q " ./usr/share/doc/utf8-konverter/$file$" <<<"$contents" || fail "no $file in the package"
done
for folder in man1 de/man1; do
    grep -q " ./usr/share/man/$folder/utf8-konverter.1.gz$" <<<"$contents" \
        || fail "no manual page in $folder"
done
echo "$(basename "$deb") holds its copyright file, changelog and manual pages"

# The program and the documentation as if built a minute later.
find "$build/window" "$build/packaging" -maxdepth 1 -type f -exec touch -d '+1 minute' {} +
log=$(env -u SOURCE_DATE_EPOCH cpack --config "$build/CPackConfig.cmake" -B "$output/again" 2>&1) ||
    fail "cpack: $log"
cmp "$deb" "$output/again/$(basename "$deb")" || fail "a second cpack gives other bytes"
echo "$(basename "$deb") is the same from a second cpack"

if ! command -v lintian >/dev/null; then
    echo "SKIP: lintian is missing (scripts/packages.sh installs it)"
    exit 77
fi
# The tags come on stdout, lintian's own complaints (such as running as root) on stderr; with
# --fail-on none, only a failing run of lintian ends with an exit code other than 0.
tags=$(lintian --pedantic --display-info --display-experimental --show-overrides \
    --tag-display-limit 0 --fail-on none "$deb" 2>"$output/lintian.log") \
    || fail "lintian did not run: $(cat "$output/lintian.log")"
echo "lintian --pedantic:"
echo "${tags:-(no tags)}"
forbidden='^[EWPO]: |binary-has-unneeded-section|extended-description-is-probably-too-short'
if [ "$hardened" = ON ]; then
    forbidden+='|hardening-no-(relro|bindnow|pie)'
fi
! grep -E "$forbidden" <<<"$tags" >/dev/null || fail "lintian: $(grep -E "$forbidden" <<<"$tags")"
echo "lintian accepts $(basename "$deb")"
