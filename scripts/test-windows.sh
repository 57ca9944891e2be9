#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# The program for Windows and its downloads, checked under Wine: builds them signed with a
# throw-away certificate, with the window's tests (scripts/build-windows.sh), and checks
#   - the window's tests, offscreen;
#   - the program file's icon sizes and application manifest;
#   - the program from the unpacked ZIP on a virtual display with Qt's windows platform
#     (screenshot build/windows/utf8-konverter-wine.png), with Tahoma drawn once it is in the
#     prefix, its DLLs, and the signature of every
#     program file, DLL, installer, uninstaller and MSI package; SHA256SUMS and the winget
#     manifests;
#   - a second build of the same commit in another folder: the same bytes;
#   - the installer: both modes side by side, each in a folder of its own (/D=), each
#     uninstaller removing only its own installation whatever its switches; the program from
#     an installed folder on C: with the same window as from the ZIP, Tahoma found (screenshot
#     build/windows/utf8-konverter-wine-installed.png); installing and uninstalling while the
#     program runs, which ends with exit code 3 and changes nothing;
#   - the MSI package: installed, upgraded from an older version, refused to the installer's
#     all-users mode, removed;
#   - what an administrator who deploys it relies on (scripts/windows-deploy-checks.sh): every
#     DLL and program inside the installer, the uninstaller and the MSI signed; no path of this
#     machine in any shipped file; the header flag for Remote Desktop; the winget schema; the
#     uninstall entries; the quiet uninstall command as the registry holds it; the folders of
#     silent installations; the MSI over the running program.
# Wine runs in the shared prefix in the cache, with a home of its own (scripts/lib.sh), and
# Tahoma and Tahoma Bold of fonts-wine installed there as Windows has them. The checks that
# change a prefix (the program's window, the installer, the MSI package) run side by side, each
# in a copy of that prefix and on a virtual display of its own, beside the second build; at the
# end the check makes sure that nothing of this run reached the user's home.
# shellcheck disable=SC2154 # the names of package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib.sh
source scripts/windows-deploy-checks.sh
install_packages "${windows_packages[@]}"
# Its time marks what is new in the user's home since this run began.
run_began=$(mktemp)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

build=$root/build/windows
# A certificate for this run only: never one that signs anything else.
signing=$build/signing
rm -rf "$signing"
mkdir -p "$signing"
openssl rand -hex 16 >"$signing/password"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=UTF-8 Konverter Test" \
    -keyout "$signing/key.pem" -out "$signing/certificate.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/certificate.pem" \
    -passout "file:$signing/password" -out "$signing/certificate.p12"
rm "$signing/key.pem"
export UTF8K_SIGN_PKCS12=$signing/certificate.p12 UTF8K_SIGN_PASSWORD_FILE=$signing/password
# Both builds of the check are of the commit checked out now.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
UTF8K_SOURCE_COMMIT=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH UTF8K_SOURCE_COMMIT
older_msi=$build/older/utf8-konverter-older.msi
mkdir -p "$(dirname "$older_msi")"
UTF8K_MSI_OLDER=$older_msi ./scripts/build-windows.sh --tests

# A second build of the same commit, in another folder, beside the checks: it needs no Wine.
again=$root/build/windows-again
rm -rf "$again" "$build/build-again.log"
UTF8K_WINDOWS_BUILD=$again ./scripts/build-windows.sh >"$build/build-again.log" 2>&1 &
again_pid=$!

qt=$(./scripts/build-qt-windows.sh --prefix)
# shellcheck source=/dev/null # written by the build: the names of the packages
source "$build/app/packaging/windows/package.sh"
packages=$build/packages
setup=$packages/$package-setup.exe
msi=$packages/$package.msi
caption="UTF-8 Konvertierung von Dateien und Strings"
uninstaller=Deinstallieren.exe

use_wine
# Wine takes the command line and the paths in it as UTF-8.
export LC_ALL=C.UTF-8
drive_c=$WINEPREFIX/drive_c
user=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public -printf '%f\n' | head -n 1)

# The checks side by side (run_beside), and their copies of the prefix.
beside_pids=()
prefixes=$build/prefixes
cleanup() {
    local pid prefix
    for pid in "$again_pid" "${beside_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    for prefix in "$WINEPREFIX" "$prefixes"/*/; do
        [ ! -d "$prefix" ] || WINEPREFIX=${prefix%/} "$wineserver" -k 2>/dev/null || true
    done
    rm -f "$run_began"
}
trap cleanup EXIT

# Windows has Tahoma and Tahoma Bold; fonts-wine's files take their place.
fonts_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
# fonts-wine's Tahoma Bold is bold only in its bitmaps of 9 to 12 pixels: its outlines, and its
# bitmaps of 13, 15 and 16 pixels, have the regular weight's strokes at the bold advances. The
# window's header (11.25 points, 15 pixels) therefore comes out thin under Wine, its letters
# unevenly apart, where Windows' Tahoma Bold draws it bold; the texts of 9 points and less are
# bold as on Windows. Without Tahoma Bold, Wine would make the header bold from Tahoma, but
# the smaller bold texts regular.
register_tahoma() {
    for font in tahoma tahomabd; do
        cp "/usr/share/wine/fonts/$font.ttf" "$drive_c/windows/Fonts/$font.ttf"
    done
    "$wine" reg add "$fonts_key" /f /v 'Tahoma (TrueType)' /t REG_SZ /d tahoma.ttf >/dev/null 2>&1
    "$wine" reg add "$fonts_key" /f /v 'Tahoma Bold (TrueType)' /t REG_SZ /d tahomabd.ttf \
        >/dev/null 2>&1
    "$wineserver" -w
}
unregister_tahoma() {
    rm -f "$drive_c/windows/Fonts/tahoma.ttf" "$drive_c/windows/Fonts/tahomabd.ttf"
    "$wine" reg delete "$fonts_key" /f /v 'Tahoma (TrueType)' >/dev/null 2>&1 || true
    "$wine" reg delete "$fonts_key" /f /v 'Tahoma Bold (TrueType)' >/dev/null 2>&1 || true
    "$wineserver" -w
}
# How many pixels two screenshots of the window differ in.
pixels_apart() { printf '%.0f' "$(compare -metric AE "$1" "$2" /dev/null 2>&1 || true)"; }
register_tahoma

echo "== Window tests under Wine (offscreen)"
# The tests find Qt's DLLs through WINEPATH; the packaged program has them beside it. A test
# whose Wine does not start, where several start Wine at once, runs once more.
WINEPATH="$qt/bin" ctest --test-dir "$build/app" --output-on-failure -j "$jobs" \
    --repeat until-pass:2

echo "== Signatures, checksums and winget manifests"
verify() { # file
    osslsigncode verify -CAfile "$signing/certificate.pem" -in "$1" >"$signing/verify.log" 2>&1 ||
        fail "the signature of ${1#"$build"/} does not verify: $(tail -n 5 "$signing/verify.log")"
}
stage=$build/stage/$package
count=0
while IFS= read -r -d '' file; do
    verify "$file"
    count=$((count + 1))
done < <(find "$stage" \( -name '*.exe' -o -name '*.dll' \) -print0)
verify "$setup"
verify "$msi"
echo "ok    signed and verified: $count program files and DLLs, the installer, the MSI package"
(cd "$packages" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(wc -l <"$packages/SHA256SUMS")" -eq 3 ] || fail "SHA256SUMS does not name the three packages"
manifest=$packages/winget/$winget_id.installer.yaml
for file in "$setup" "$msi"; do
    sum=$(sha256sum "$file" | cut -d' ' -f1 | tr 'a-f' 'A-F')
    grep -q "InstallerSha256: $sum" "$manifest" || fail "the winget manifest lacks ${file##*/}'s SHA-256"
done
for scope in user machine; do
    grep -q "Scope: $scope" "$manifest" || fail "the winget manifest has no installer for $scope"
done
grep -q "DefaultLocale: de-DE" "$packages/winget/$winget_id.yaml" || fail "no German default locale"
[ -f "$packages/winget/$winget_id.locale.de-DE.yaml" ] || fail "no German locale manifest"
echo "ok    SHA256SUMS, winget manifests of both scopes and the MSI"
deploy_check_header_and_manifests

echo "== The program file's icon and manifest"
resources=$build/resources.res
x86_64-w64-mingw32-windres -i "$stage/$executable" -O res -o "$resources"
/usr/bin/python3 - "$resources" resources/icon.ico <<'PY' || fail "the program file's icon or manifest"
import struct, sys
data, window_icon = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
found, at = {}, 0
while at < len(data):
    size, header = struct.unpack_from("<II", data, at)
    kind, name = struct.unpack_from("<HHHH", data, at + 8)[1::2]
    found[(kind, name)] = data[at + header:at + header + size]
    at += (header + size + 3) & ~3
group = found[(14, 1)]
count = struct.unpack_from("<H", group, 4)[0]
entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
sizes = sorted(entry[0] or 256 for entry in entries)
assert sizes == [16, 20, 24, 32, 40, 48, 64, 256], sizes
# The window icon's 32 x 32 picture, as it stands.
thirty_two = next(entry for entry in entries if entry[0] == 32)
assert found[(3, thirty_two[7])] == window_icon[22:], "the 32 x 32 picture differs"
manifest = found[(24, 1)].decode()
for setting in ("asInvoker", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "PerMonitorV2",
                "<longPathAware", ">true</longPathAware>"):
    assert setting in manifest, setting
print("ok    icon of 16, 20, 24, 32 (the window's), 40, 48, 64 and 256 px; manifest asInvoker, "
      "Windows 10/11, PerMonitorV2, long paths")
PY

echo "== The ZIP's program files and DLLs"
run=$build/run
rm -rf "$run"
mkdir -p "$run"
unzip -q "$packages/$package.zip" -d "$run"
# The runtime is linked in: no mingw DLL is needed, and every Qt DLL that is needed is there.
while IFS= read -r -d '' binary; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
        case $dll in
        libstdc++* | libgcc* | libwinpthread*) fail "${binary#"$run"/} needs $dll" ;;
        Qt6*) [ -f "$run/$package/$dll" ] || fail "${binary#"$run"/} needs $dll, which is missing" ;;
        esac
    done
done < <(find "$run" \( -name '*.exe' -o -name '*.dll' \) -print0)
echo "ok    the runtime linked in, every Qt DLL needed beside the program"

# A virtual display of this check's own: Xvfb takes a free display number itself and tells it
# once it takes connections (-displayfd). Sets DISPLAY; the display ends with the shell.
start_display() {
    local number=$prefixes/display-$BASHPID xvfb
    rm -f "$number"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >"$number.log" 2>&1 &
    xvfb=$!
    display_pid=$xvfb
    for _ in $(seq 300); do
        [ ! -s "$number" ] || break
        kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended: $(tail -n 5 "$number.log")"
        sleep 0.1
    done
    [ -s "$number" ] || fail "Xvfb took no display in 30 s: $(tail -n 5 "$number.log")"
    DISPLAY=:$(head -n 1 "$number")
    export DISPLAY
}
# Waits for the program's window and leaves its id in $window. A window of the program's that
# goes away while xdotool looks at it makes xdotool fail with an X error (BadWindow): not yet,
# as long as the program runs.
wait_for_window() {
    local errors=$build/xdotool.log
    window=
    for _ in $(seq 600); do
        window=$(xdotool search --name "^${caption}\$" 2>>"$errors" | head -n 1) || true
        [ -z "$window" ] || return 0
        kill -0 "$program" 2>/dev/null ||
            fail "the program ended before its window appeared; see $build/utf8-konverter-wine.log"
        sleep 0.2
    done
    fail "no window with the caption '$caption' appeared in 120 s; see $build/utf8-konverter-wine.log"
}
program=
# Starts the program in the folder as a user does: no arguments, no WINEPATH; Qt's windows
# platform is its default. Waits for its window, whose id it leaves in $window.
start_program() { # folder, screenshot
    (cd "$1" && env -u WINEPATH "$wine" "$executable" >"$build/utf8-konverter-wine.log" 2>&1) &
    program=$!
    wait_for_window
    sleep 2
    kill -0 "$program" 2>/dev/null || fail "the program ended; see $build/utf8-konverter-wine.log"
    import -window root "$2"
    echo "ok    window $window: '$(xdotool getwindowname "$window")', screenshot $2"
}
# Closes the window as a user does (without a window manager: the close message that
# taskkill sends), and ends Wine where the program stays.
stop_program() {
    "$wine" taskkill /IM "$executable" >/dev/null 2>&1 || true
    for _ in $(seq 50); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$program" 2>/dev/null && "$wineserver" -k
    "$wineserver" -w
    wait "$program" 2>/dev/null || true
    program=
}

# Makes the prefix of the copy named the one that the commands below use, with its links.
use_prefix() { # name
    export WINEPREFIX=$prefixes/$1
    drive_c=$WINEPREFIX/drive_c
    link_current="$drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
    link_all="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
    # Windows Installer puts the link of a package for all users into the start menu of all
    # users; Wine's, into the user's own.
    link_msi=$link_current
}
key_current="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$application_id"
key_all=${key_current/HKCU/HKLM}
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# Whether the link's working folder is the folder: one of the strings of a link, each UTF-16
# after its length (Wine's links count a terminating NUL), is exactly the folder, with or
# without a backslash at its end; the target's path is longer.
link_works_in() { # link, folder (Windows)
    /usr/bin/python3 -c '
import struct, sys
data, folder = open(sys.argv[1], "rb").read(), sys.argv[2]
found = False
for path in (folder, folder + "\\"):
    text = path.encode("utf-16-le")
    found |= struct.pack("<H", len(path)) + text in data
    found |= struct.pack("<H", len(path) + 1) + text + b"\0\0" in data
sys.exit(not found)' "$1" "$2"
}
# A text value of the registry, read from an export (UTF-16): reg query prints in the console's
# code page.
entry_value() { # key, name
    local export=$WINEPREFIX.registry.reg
    rm -f "$export"
    "$wine" reg export "$1" "$(windows_path "$export")" /y >/dev/null 2>&1 || return 0
    iconv -f UTF-16 -t UTF-8 "$export" | tr -d '\r' |
        sed -n "s/^\"$2\"=\"\(.*\)\"\$/\1/p" | sed 's/\\\\/\\/g'
}
check_installed() { # folder (Windows), key, link
    local folder
    folder=$(unix_path "$1")
    if [ ! -f "$folder/$executable" ] || [ ! -f "$folder/platforms/qwindows.dll" ] ||
        [ ! -f "$folder/translations/qtbase_de.qm" ] || [ ! -f "$folder/$uninstaller" ]; then
        fail "no program in $1"
    fi
    [ -f "$3" ] || fail "no start-menu link $3"
    link_works_in "$3" "$1" || fail "the link $3 does not work in $1"
    [ "$(entry_value "$2" InstallLocation)" = "$1" ] || fail "$2 does not name $1"
    [ "$(entry_value "$2" DisplayVersion)" = "$version" ] || fail "$2: another version"
    [ "$(entry_value "$2" Publisher)" = "$publisher" ] || fail "$2: another publisher"
    verify "$folder/$uninstaller"
}
check_removed() { # folder (Windows), key, link
    local folder
    folder=$(unix_path "$1")
    [ ! -e "$folder" ] || fail "the uninstaller left $1: $(find "$folder" | head -n 5)"
    [ ! -e "$3" ] || fail "the uninstaller left $3"
    ! "$wine" reg query "$2" >/dev/null 2>&1 || fail "the uninstaller left $2"
}
# Everything an installation consists of, to compare before and after.
snapshot() { # folder (Windows), key, link
    local folder
    folder=$(unix_path "$1")
    [ ! -d "$folder" ] || (cd "$folder" && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
    [ ! -f "$3" ] || sha256sum "$3"
    "$wine" reg query "$2" /s 2>/dev/null | tr -d '\r' || true
}
# The installer with the command line as Windows passes it, through cmd: /D= takes the rest
# of the line, spaces and all, without quotes.
installer() { # expected exit code, arguments...
    local expected=$1 code=0
    shift
    "$wine" cmd /c "$(windows_path "$setup") $*" || code=$?
    # Wine ends once the program does: the test waits for the rest only then.
    [ -n "$program" ] || "$wineserver" -w
    [ "$code" -eq "$expected" ] || fail "setup $* ended with $code, not $expected"
}
# An uninstaller copies itself away and returns at once; waiting for it takes _?=, with which
# it leaves itself in place.
uninstall() { # folder (Windows), arguments...
    local folder=$1
    shift
    local code=0
    "$wine" "$(unix_path "$folder")/$uninstaller" "$@" || code=$?
    [ "$code" -eq 0 ] || fail "the uninstaller in $folder ended with $code"
    "$wineserver" -w
}
folder_all='C:\Program Files\Programme für alle\UTF-8 Konverter'
folder_current="C:\\users\\$user\\Programme ä\\UTF-8 Konverter"
folder_default="C:\\users\\$user\\AppData\\Local\\Programs\\$product"
folder_msi="C:\\Program Files\\$product"
msi_product() { # package: its product code
    msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'
}
msi_key() { echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(msi_product "$1")"; }
msiexec() { # expected exit code, arguments...
    local expected=$1 code=0
    shift
    "$wine" msiexec "$@" || code=$?
    "$wineserver" -w
    [ "$code" -eq "$expected" ] || fail "msiexec $* ended with $code, not $expected"
}
msi_installed() { # package, version
    local folder
    folder=$(unix_path "$folder_msi")
    if [ ! -f "$folder/$executable" ] || [ ! -f "$folder/platforms/qwindows.dll" ]; then
        fail "no program in $folder_msi"
    fi
    [ -f "$link_msi" ] || fail "no start-menu link $link_msi"
    link_works_in "$link_msi" "$folder_msi" || fail "the MSI's link does not work in $folder_msi"
    [ "$(entry_value "$(msi_key "$1")" DisplayVersion)" = "$2" ] ||
        fail "no uninstall entry of version $2"
}

check_window() {
    echo "== The program from the ZIP on a virtual display"
    # Without Tahoma the window shows other fonts; with it, Tahoma: the two differ.
    unregister_tahoma
    start_program "$run/$package" "$build/utf8-konverter-wine-without-tahoma.png"
    stop_program
    register_tahoma
    start_program "$run/$package" "$build/utf8-konverter-wine.png"
    stop_program
    apart=$(pixels_apart "$build/utf8-konverter-wine.png" "$build/utf8-konverter-wine-without-tahoma.png")
    [ "$apart" -gt 2000 ] || fail "the window looks the same with Tahoma as without ($apart pixels apart)"
    echo "ok    with Tahoma in the prefix the window draws it ($apart pixels apart from without)"

    echo "== A running program: install and uninstall change nothing"
    # A folder without spaces: Wine would put the uninstaller's _?=FOLDER in quotes, which NSIS
    # does not take.
    folder_running='C:\Werkzeuge\UTF8-Konverter'
    installer 0 /S "/D=$folder_running"
    check_installed "$folder_running" "$key_current" "$link_current"
    start_program "$(unix_path "$folder_running")" "$build/utf8-konverter-wine-installed.png"
    before=$(snapshot "$folder_running" "$key_current" "$link_current")
    installer 3 /S
    code=0
    "$wine" "$(unix_path "$folder_running")/$uninstaller" /S "_?=$folder_running" || code=$?
    [ "$code" -eq 3 ] || fail "the uninstaller ended with $code over the running program, not 3"
    [ "$before" = "$(snapshot "$folder_running" "$key_current" "$link_current")" ] ||
        fail "installer or uninstaller changed the installation of the running program"
    echo "ok    installer and uninstaller ended with 3 over the running program, nothing changed"
    stop_program
    # Installed on C:, the program finds the same fonts as from the ZIP: the same window, but for
    # the blinking cursor.
    apart=$(pixels_apart "$build/utf8-konverter-wine.png" "$build/utf8-konverter-wine-installed.png")
    [ "$apart" -lt 200 ] || fail "the installed program's window differs from the ZIP's by $apart pixels"
    echo "ok    the installed program in $folder_running draws Tahoma as the ZIP's does"
    uninstall "$folder_running" /S
    check_removed "$folder_running" "$key_current" "$link_current"
}

check_installer() {
    echo "== The installer, silently: both modes side by side, each in its own folder (/D=)"
    installer 0 /S /AllUsers "/D=$folder_all"
    installer 0 /S /CurrentUser "/D=$folder_current"
    check_installed "$folder_all" "$key_all" "$link_all"
    check_installed "$folder_current" "$key_current" "$link_current"
    echo "ok    installed for all users in $folder_all, for the current user in $folder_current"
    deploy_check_entry "$key_all" "$product_all_users"
    deploy_check_entry "$key_current" "$product_current_user"
    echo "ok    the entries name their kinds, the help link and the day of the installation"
    deploy_check_carried_signatures "$(unix_path "$folder_current")/$uninstaller"
    deploy_check_no_build_paths
    # Each uninstaller removes its own installation, even when its switch names the other.
    uninstall "$folder_current" /S /AllUsers
    check_removed "$folder_current" "$key_current" "$link_current"
    check_installed "$folder_all" "$key_all" "$link_all"
    echo "ok    the current user's uninstaller removed its installation only"
    installer 0 /S /CurrentUser "/D=$folder_current"
    uninstall "$folder_all" /S /CurrentUser
    check_removed "$folder_all" "$key_all" "$link_all"
    check_installed "$folder_current" "$key_current" "$link_current"
    echo "ok    the all-users uninstaller removed its installation only"
    uninstall "$folder_current" /S
    check_removed "$folder_current" "$key_current" "$link_current"

    installer 0 /S
    check_installed "$folder_default" "$key_current" "$link_current"
    uninstall "$folder_default" /S
    check_removed "$folder_default" "$key_current" "$link_current"
    echo "ok    /S alone installed for the current user in $folder_default, and removed"
}

check_deployment() {
    echo "== The quiet uninstall command as the registry holds it; silent installations' folders"
    deploy_check_quiet_uninstall
    deploy_check_silent_folders
}

check_msi() {
    echo "== The MSI package: install, upgrade, uninstall"
    msiexec 0 /i "$(windows_path "$older_msi")" /qn
    msi_installed "$older_msi" 0.9.0
    echo "ok    the older package (0.9.0) installed"
    msiexec 0 /i "$(windows_path "$msi")" /qn
    msi_installed "$msi" "$msi_version"
    ! "$wine" reg query "$(msi_key "$older_msi")" >/dev/null 2>&1 ||
        fail "the upgrade left the older version's entry"
    echo "ok    upgraded to $msi_version: the older version's entry is gone"
    deploy_check_msi_running "$(msi_key "$msi")"
    before=$(snapshot "$folder_msi" "$key_all" "$link_all")
    installer 6 /S /AllUsers
    [ "$before" = "$(snapshot "$folder_msi" "$key_all" "$link_all")" ] ||
        fail "the installer changed the MSI's installation"
    echo "ok    the installer's all-users mode refused beside the MSI package (exit code 6)"
    msiexec 0 /x "$(windows_path "$msi")" /qn
    [ ! -e "$(unix_path "$folder_msi")" ] || fail "msiexec /x left $folder_msi"
    [ ! -e "$link_msi" ] || fail "msiexec /x left $link_msi"
    ! "$wine" reg query "$(msi_key "$msi")" >/dev/null 2>&1 || fail "msiexec /x left its entry"
    ! "$wine" reg query "HKLM\\Software\\$publisher" >/dev/null 2>&1 ||
        fail "msiexec /x left HKLM\\Software\\$publisher"
    echo "ok    msiexec /x removed the package"

}

# Runs a check in a copy of the prefix, on a display of its own, with its output in a log.
run_beside() { # check
    local log=$prefixes/$1.log began=$SECONDS
    rm -rf "${prefixes:?}/$1"
    cp -a "$WINEPREFIX" "$prefixes/$1"
    (
        use_prefix "$1"
        display_pid=
        trap '"$wineserver" -k 2>/dev/null || true; [ -z "$display_pid" ] || kill "$display_pid"' EXIT
        start_display
        "$1"
        "$wineserver" -w
        echo "ok    $1 took $((SECONDS - began)) s"
    ) >"$log" 2>&1 </dev/null &
    beside_pids+=($!)
    beside_checks+=("$1")
}
echo "== The program's window, the installer, its deployment and the MSI package, side by side"
rm -rf "$prefixes"
drive_c=$WINEPREFIX/drive_c
link_current="$drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
link_all="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
# What an earlier run that failed may have left in the prefix, where anything is left: the checks
# that install run in copies of it.
leftovers() {
    local folder
    for folder in "$folder_all" "$folder_current" "$folder_default" "$folder_msi" \
        'C:\Werkzeuge\UTF8-Konverter' 'C:\Werkzeuge\UTF-8 Konverter' \
        "C:\\users\\$user\\Programme für mich\\UTF-8 Konverter" \
        'C:\Program Files\Programme für alle\UTF-8 Konverter (still)'; do
        [ ! -e "$(unix_path "$folder")" ] || return 0
    done
    [ ! -e "$link_all" ] && [ ! -e "$link_current" ] || return 0
    grep -q -F -e "$application_id" -e "$publisher" "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"
}
if leftovers; then
    for folder in "$folder_all" "$folder_current" "$folder_default" "$folder_msi" \
        'C:\Werkzeuge\UTF8-Konverter' 'C:\Werkzeuge\UTF-8 Konverter' \
        "C:\\users\\$user\\Programme für mich\\UTF-8 Konverter" \
        'C:\Program Files\Programme für alle\UTF-8 Konverter (still)'; do
        rm -rf "$(unix_path "$folder")"
    done
    "$wine" reg delete "$key_all" /f >/dev/null 2>&1 || true
    "$wine" reg delete "$key_current" /f >/dev/null 2>&1 || true
    "$wine" reg delete "HKLM\\Software\\$publisher" /f >/dev/null 2>&1 || true
    for package_file in "$msi" "$older_msi"; do
        "$wine" msiexec /x "$(windows_path "$package_file")" /qn >/dev/null 2>&1 || true
    done
    rm -f "$link_all" "$link_current"
fi
"$wineserver" -w
mkdir -p "$prefixes"
beside_checks=()
run_beside check_window
run_beside check_installer
run_beside check_deployment
run_beside check_msi
failed=()
for index in "${!beside_checks[@]}"; do
    code=0
    wait "${beside_pids[index]}" || code=$?
    cat "$prefixes/${beside_checks[index]}.log"
    [ "$code" -eq 0 ] || failed+=("${beside_checks[index]}")
done
beside_pids=()
[ ${#failed[@]} -eq 0 ] || fail "failed: ${failed[*]} (logs in $prefixes)"
rm -rf "$run"

echo "== A second build of the same commit, in another folder"
wait "$again_pid" || fail "the second build failed: $(tail -n 20 "$build/build-again.log")"
again_pid=
(cd "$packages" && find . -type f | LC_ALL=C sort) | while read -r file; do
    cmp -s "$packages/$file" "$again/packages/$file" ||
        fail "${file#./} differs between the two builds"
    echo "ok    the same bytes: ${file#./}"
done
rm -rf "$again"

echo "== The user's home"
# Wine runs with a home of its own: what this run could still leave in the user's is what Wine's
# menu builder, were it on, and Qt write, carrying this run's prefix, cache or program. What
# other programs made meanwhile is only told.
own=$(home_entries_since "$run_began" "$prefixes" "$UTF8K_CACHE_DIR" "$executable" "$product")
[ -z "$own" ] || fail "the checks left in $UTF8K_REAL_HOME: $own"
others=$(home_entries_since "$run_began")
[ -z "$others" ] || echo "note  new in $UTF8K_REAL_HOME meanwhile, from other programs: $others"
echo "ok    nothing of this run in $UTF8K_REAL_HOME"
echo "The program for Windows passed its checks under Wine."
