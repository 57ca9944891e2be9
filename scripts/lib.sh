# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# What the scripts share: the cache, the number of jobs, logged commands, commands as root,
# apt-get and the packages, the deb-src entries that apt-get source needs, and the Wine prefix
# of the checks under Wine. Sourced by the other scripts, from the project's root.
# shellcheck shell=bash

source scripts/packages.sh

# A script that stops at a failing command says which one, where: set -e alone ends it without
# a word. Inherited by functions and subshells (set -E); a command whose failure is tested (if,
# ||, &&) does not trip it.
set -E
error_trap() { trap 'on_error $? "${BASH_SOURCE[0]:-$0}" "$LINENO" "$BASH_COMMAND"' ERR; }
error_trap
on_error() { # status, file, line, command
    # A function that fails trips the trap once more where it was called: the first says it.
    [ "${UTF8K_ERROR_SAID:-}" = "$BASHPID" ] && return 0
    UTF8K_ERROR_SAID=$BASHPID
    echo "failed (exit code $1) at ${2#"$PWD"/}:$3: $4" >&2
}

# The cache of what is built once and kept between runs (Qt for Windows, the cross tests'
# dependencies, the Wine prefix). Exported, so that every script called from another one, also
# with the HOME that Wine gets, finds the same cache.
export UTF8K_CACHE_DIR=${UTF8K_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/utf8-konverter}
# The home the scripts were started with: Wine gets one of its own (use_wine).
export UTF8K_REAL_HOME=${UTF8K_REAL_HOME:-$HOME}

# Build jobs: as many as there are cores, or JOBS.
# shellcheck disable=SC2034 # for the scripts that source this file
jobs=${JOBS:-$(nproc)}

# The logs of what the scripts install and build beside the project.
log_dir=$UTF8K_CACHE_DIR/logs

# Runs a command with its output appended to a log file, whose end is shown when it fails.
logged() {
    local log=$1
    shift
    mkdir -p "$(dirname "$log")"
    if ! "$@" >>"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "failed: $* (log: $log)" >&2
        return 1
    fi
}

# Runs a command as root: through sudo when the script does not run as root.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# apt-get as root, waiting up to 10 minutes for another apt-get or dpkg to finish rather than
# failing.
apt_get() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# apt-get update, output in the log. It takes the lock of the package lists, for which
# DPkg::Lock::Timeout does not wait: while another update holds it, it tries again, for up to
# 10 minutes.
apt_update() {
    local log=$log_dir/apt.log attempt
    mkdir -p "$log_dir"
    for attempt in $(seq 60); do
        apt_get update -q >>"$log" 2>&1 && return 0
        tail -n 3 "$log" | grep 'Could not get lock' >/dev/null || break
        echo "apt-get update waits for another one (attempt $attempt)" >>"$log"
        sleep 10
    done
    tail -n 60 "$log" >&2
    echo "failed: apt-get update (log: $log)" >&2
    return 1
}

package_version() { dpkg-query -W -f='${Version}' "$1"; }

# Installs the Debian packages named as arguments that are not installed yet.
install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != 'install ok installed' ]; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]} (log: $log_dir/apt.log)"
    apt_update
    logged "$log_dir/apt.log" apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# The apt sources that deb_src_entries adds.
deb_src_sources=/etc/apt/sources.list.d/utf8-konverter-deb-src.sources
deb_src_list=/etc/apt/sources.list.d/utf8-konverter-deb-src.list

# apt-get source needs deb-src entries. Where the machine has none for the source package
# named, they are added beside its deb entries, for the same archives, suites and components:
# every deb822 stanza of type deb once more as deb-src, every one-line deb entry once more as
# deb-src.
deb_src_entries() {
    local package=$1
    # grep reads to the end: apt-cache, cut short, would fail the pipe.
    if apt-cache showsrc "$package" 2>/dev/null | grep "^Package: $package\$" >/dev/null; then
        return 0
    fi
    local stanzas lines file
    stanzas=$(mktemp)
    lines=$(mktemp)
    for file in /etc/apt/sources.list.d/*.sources; do
        if [ ! -f "$file" ] || [ "$file" = "$deb_src_sources" ]; then continue; fi
        awk '
            function flush() {
                if (stanza != "" && isdeb && !issrc && enabled) printf "%s\n", stanza
                stanza = ""; isdeb = 0; issrc = 0; enabled = 1
            }
            BEGIN { enabled = 1 }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^Types:/ {
                for (i = 2; i <= NF; i++) { if ($i == "deb") isdeb = 1; if ($i == "deb-src") issrc = 1 }
                stanza = stanza "Types: deb-src\n"; next
            }
            /^Enabled:[ \t]*(no|false)/ { enabled = 0 }
            { stanza = stanza $0 "\n" }
            END { flush() }
        ' "$file" >>"$stanzas"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [ ! -f "$file" ] || [ "$file" = "$deb_src_list" ]; then continue; fi
        sed -n 's/^[ \t]*deb[ \t]/deb-src /p' "$file" >>"$lines"
    done
    local added=()
    if [ -s "$stanzas" ]; then
        as_root install -m 644 "$stanzas" "$deb_src_sources"
        added+=("$deb_src_sources")
    fi
    if [ -s "$lines" ]; then
        as_root install -m 644 "$lines" "$deb_src_list"
        added+=("$deb_src_list")
    fi
    rm -f "$stanzas" "$lines"
    if [ ${#added[@]} -eq 0 ]; then
        echo "no deb entries to add deb-src entries beside, for apt-get source $package" >&2
        return 1
    fi
    echo "Added the apt source ${added[*]} (deb-src entries for apt-get source)"
    # For the test command's last line: what this run added.
    [ -z "${UTF8K_ADDED_SOURCES:-}" ] || printf '%s\n' "${added[@]}" >>"$UTF8K_ADDED_SOURCES"
    apt_update
}

# Wine for the checks under Wine: wine64 itself (not the wrapper that looks for a 32-bit Wine
# each time) with one prefix in the cache, made once per Wine version and shared by the cross
# tests and the Windows checks. Wine gets a home and XDG folders of its own in the cache, so
# that nothing it does reaches the user's home; its menu builder is off, and Wine's Mono and
# Gecko, which no test needs, are not installed. UTF8K_WINE_PREFIX names another prefix, for
# a run beside another one. Sets wine and wineserver to the programs.
use_wine() {
    wine=/usr/lib/wine/wine64
    wineserver=/usr/lib/wine/wineserver
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
    [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
    export WINEPREFIX
    WINEPREFIX=${UTF8K_WINE_PREFIX:-$UTF8K_CACHE_DIR/wine/$(package_version wine64)}
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    local home=$UTF8K_CACHE_DIR/wine/home
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
    export XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state
    mkdir -p "$home"
    [ -f "$WINEPREFIX/.complete" ] && return 0

    echo "Wine prefix $WINEPREFIX (log: $log_dir/wine-prefix.log)"
    rm -rf "$WINEPREFIX"
    DISPLAY='' logged "$log_dir/wine-prefix.log" "$wine" wineboot --init
    "$wineserver" -w
    # wineboot copies Wine's own modules into the prefix (650 MB); links to them serve as well.
    local modules
    modules=$(dpkg-query -L libwine | sed -n 's|/kernel32\.dll$||p' | grep x86_64-windows) ||
        { echo "no 64-bit Windows modules of Wine in libwine" >&2; return 1; }
    local file
    while IFS= read -r -d '' file; do
        if [ -f "$modules/${file##*/}" ] && cmp -s "$file" "$modules/${file##*/}"; then
            ln -sf "$modules/${file##*/}" "$file"
        fi
    done < <(find "$WINEPREFIX/drive_c" -type f -print0)
    touch "$WINEPREFIX/.complete"
}

# What is new in the user's home since the marker file was made, in the places where the
# programs under test could leave something: the top level of the home and of its folders of
# caches, settings and data, and everything in the folders where Wine and the desktop keep
# menus, links, icons, file types and fonts, and Qt its settings. Given words, only the entries
# whose path or content names one of them (this run's prefix, cache or program, say). Sorted;
# the cache of the scripts is left out.
home_entries_since() { # marker, words...
    local marker=$1 home=$UTF8K_REAL_HOME folder entry word
    shift
    {
        find "$home" -mindepth 1 -maxdepth 1 -newer "$marker"
        for folder in .cache .config .local .local/share .local/state; do
            [ ! -d "$home/$folder" ] || find "$home/$folder" -mindepth 1 -maxdepth 1 -newer "$marker"
        done
        for folder in .wine .local/share/applications .local/share/icons .local/share/mime \
            .local/share/desktop-directories .local/share/fonts .config/menus .config/QtProject \
            Desktop; do
            [ ! -d "$home/$folder" ] || find "$home/$folder" -mindepth 1 -newer "$marker"
        done
    } | { grep -v -x -F "$UTF8K_CACHE_DIR" || true; } | LC_ALL=C sort -u | while IFS= read -r entry; do
        [ $# -gt 0 ] || { echo "$entry"; continue; }
        for word in "$@"; do
            if [[ ${entry,,} == *"${word,,}"* ]] ||
                { [ -f "$entry" ] && grep -q -i -F -e "$word" "$entry" 2>/dev/null; }; then
                echo "$entry"
                break
            fi
        done
    done
}
