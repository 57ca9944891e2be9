#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Builds the .deb with CPack into a temporary folder and checks that the Debian package
# depends on the Qt libraries that the program links, as dpkg-shlibdeps finds them.
# Usage: check_debian_package.sh BUILD_DIR
set -euo pipefail
build=$1

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (dpkg-dev)"

output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT

log=$(cpack --config "$build/CPackConfig.cmake" -B "$output" 2>&1) || fail "cpack: $log"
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
