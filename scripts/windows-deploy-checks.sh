# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# The checks under Wine of what an administrator who deploys the program unattended relies on,
# sourced by scripts/test-windows.sh, whose names and helpers they use (fail, verify, installer,
# uninstall, snapshot, check_installed, check_removed, start_program, stop_program, entry_value,
# unix_path, windows_path): what the installer, its uninstaller and the MSI package carry, signed;
# no path of the building machine in any shipped file; the program file's header; the winget
# schema; the uninstall entries; the quiet uninstall command as the registry holds it; the
# folders of a silent installation; the MSI package over the running program.
# shellcheck shell=bash disable=SC2154 # the names of test-windows.sh and package.sh

# The oldest winget manifest schema that the community repository takes.
deploy_winget_schema=1.10.0

# Every program file and DLL inside the installer, the uninstaller (UNINSTALLER, as installed)
# and the MSI package, unpacked by 7-Zip and msitools, verifies; NSIS's plugins are among them.
deploy_check_carried_signatures() { # uninstaller (Unix path)
    local unpacked=$build/unpacked
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    7z x -y -o"$unpacked/setup" "$setup" >"$build/7z.log" 2>&1 ||
        fail "7-Zip cannot unpack ${setup##*/}: $(tail -n 3 "$build/7z.log")"
    7z x -y -o"$unpacked/uninstaller" "$1" >"$build/7z.log" 2>&1 ||
        fail "7-Zip cannot unpack the uninstaller: $(tail -n 3 "$build/7z.log")"
    msiextract -C "$unpacked/msi" "$msi" >/dev/null || fail "msiextract cannot unpack ${msi##*/}"
    msiinfo extract "$msi" Binary.RunningCheck >"$unpacked/msi/running-check.dll" ||
        fail "${msi##*/} has no custom action DLL"
    local plugin
    for plugin in setup/System.dll setup/UserInfo.dll setup/nsDialogs.dll \
        uninstaller/System.dll uninstaller/UserInfo.dll; do
        [ -f "$unpacked/${plugin%%/*}/\$PLUGINSDIR/${plugin#*/}" ] ||
            fail "no ${plugin#*/} in the ${plugin%%/*} as 7-Zip unpacks it"
    done
    local file count=0
    while IFS= read -r -d '' file; do
        verify "$file"
        count=$((count + 1))
    done < <(find "$unpacked" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
    echo "ok    signed and verified: the $count program files and DLLs inside the installer, the" \
        "uninstaller and the MSI package, NSIS's plugins and the MSI's custom action among them"
}

# No shipped file, and nothing that the installer and the MSI package unpack, holds the path of
# the checkout, of the cache or of the home of the machine that built it, in UTF-8 or UTF-16.
deploy_check_no_build_paths() {
    /usr/bin/python3 - "$root" "$UTF8K_CACHE_DIR" "$UTF8K_REAL_HOME" -- \
        "$stage" "$packages" "$build/unpacked" <<'PY' || fail "a shipped file holds a path of this machine"
import os, sys
arguments = sys.argv[1:]
paths, places = arguments[:arguments.index("--")], arguments[arguments.index("--") + 1:]
needles = {}
for path in paths:
    for form in {path.rstrip("/"), os.path.realpath(path)}:
        needles[form.encode()] = form + " (UTF-8)"
        needles[form.encode("utf-16-le")] = form + " (UTF-16)"
found, count = [], 0
for place in places:
    for folder, _, names in os.walk(place):
        for name in names:
            file = os.path.join(folder, name)
            data = open(file, "rb").read()
            count += 1
            found += [f"{file}: {what}" for needle, what in needles.items() if needle in data]
if found:
    print("\n".join(found[:20]), file=sys.stderr)
    sys.exit(1)
print(f"ok    none of the {count} shipped and unpacked files holds {', '.join(paths)}, "
      "in UTF-8 or UTF-16")
PY
}

# The program file tells Remote Desktop hosts that it knows sessions; every winget manifest is
# of a schema that the community repository takes.
deploy_check_header_and_manifests() {
    local flags
    flags=$(x86_64-w64-mingw32-objdump -p "$stage/$executable" | sed -n 's/^DllCharacteristics\s*//p')
    [ -n "$flags" ] || fail "objdump shows no DllCharacteristics of $executable"
    # IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE
    (((16#$flags & 0x8000) != 0)) || fail "$executable is not terminal server aware ($flags)"
    echo "ok    $executable is terminal server aware (DllCharacteristics $flags)"
    local manifest version count=0
    for manifest in "$packages"/winget/*.yaml; do
        version=$(sed -n 's/^ManifestVersion: //p' "$manifest")
        [ "$(printf '%s\n' "$deploy_winget_schema" "$version" | sort -V | head -n 1)" = \
            "$deploy_winget_schema" ] ||
            fail "${manifest##*/} declares schema '$version', older than $deploy_winget_schema"
        grep -q "^# yaml-language-server: \$schema=.*\.$version\.schema\.json\$" "$manifest" ||
            fail "${manifest##*/} names another schema than $version"
        count=$((count + 1))
    done
    [ "$count" -eq 3 ] || fail "$count winget manifests, not 3"
    echo "ok    the winget manifests declare schema $version"
}

# The uninstall entry of an installation names its kind, the help link and the day it was made.
deploy_check_entry() { # key, name in Apps
    [ "$(entry_value "$1" DisplayName)" = "$2" ] || fail "$1 is not called '$2'"
    [ "$(entry_value "$1" HelpLink)" = "$publisher_url" ] || fail "$1 has no HelpLink"
    local day
    day=$(entry_value "$1" InstallDate)
    case $day in
    "$(date +%Y%m%d)" | "$(date -d yesterday +%Y%m%d)") ;;
    *) fail "$1: InstallDate '$day' is not today's" ;;
    esac
}

# A text value of the registry exactly as it is held: reg export escapes backslashes and quotes.
deploy_registry_text() { # key, name
    local export=$WINEPREFIX.deploy-registry.reg
    rm -f "$export"
    "$wine" reg export "$1" "$(windows_path "$export")" /y >/dev/null 2>&1 || return 0
    /usr/bin/python3 -c '
import re, sys
prefix = "\"" + sys.argv[2] + "\"=\""
for line in open(sys.argv[1], "rb").read().decode("utf-16").splitlines():
    if line.startswith(prefix) and line.endswith("\""):
        print(re.sub(r"\\(.)", r"\1", line[len(prefix):-1]))' "$export" "$2"
}

# What lies in the user's %TEMP%, to compare before and after.
deploy_temp_entries() {
    local temp
    temp=$(unix_path "$("$wine" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')")
    [ -d "$temp" ] || fail "no %TEMP% folder"
    find "$temp" -mindepth 1 -maxdepth 1 | LC_ALL=C sort
}

# Runs the entry's QuietUninstallString as deployment tools run it: the line as it stands,
# through CreateProcessW, waiting for the process that it starts.
deploy_quiet_uninstall() { # key, expected exit code
    local line code=0
    line=$(deploy_registry_text "$1" QuietUninstallString)
    [ -n "$line" ] || fail "$1 has no QuietUninstallString"
    printf '%s' "$line" | iconv -f UTF-8 -t UTF-16LE >"$build/quiet-uninstall.txt"
    "$wine" "$deploy_runner" "$(windows_path "$build/quiet-uninstall.txt")" || code=$?
    [ -n "$program" ] || [ -n "$deploy_holder" ] || "$wineserver" -w
    [ "$code" -eq "$2" ] || fail "QuietUninstallString of $1 ended with $code, not $2: $line"
}

deploy_holder=
# The quiet uninstall command returns the real result: 3 over the running program, with
# nothing changed, 2 where a file stays (held open by another program), with the entry, the
# link and the uninstaller kept, 0 once everything is gone; no folder stays behind in %TEMP%.
deploy_check_quiet_uninstall() {
    deploy_runner=$build/run_command_line.exe
    local hold=$build/hold_file.exe tool
    for tool in run_command_line hold_file; do
        x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -static -o "$build/$tool.exe" \
            "tests/packaging/$tool.cpp" || fail "tests/packaging/$tool.cpp does not build"
    done
    local folder="C:\\users\\$user\\Programme für mich\\UTF-8 Konverter" before temp_before
    rm -rf "$(unix_path "$folder")"
    installer 0 /S /CurrentUser "/D=$folder"
    check_installed "$folder" "$key_current" "$link_current"
    temp_before=$(deploy_temp_entries)
    start_program "$(unix_path "$folder")" "$build/utf8-konverter-wine-quiet-uninstall.png"
    before=$(snapshot "$folder" "$key_current" "$link_current")
    deploy_quiet_uninstall "$key_current" 3
    [ "$before" = "$(snapshot "$folder" "$key_current" "$link_current")" ] ||
        fail "the quiet uninstall command changed the installation of the running program"
    stop_program
    [ "$temp_before" = "$(deploy_temp_entries)" ] ||
        fail "the quiet uninstall command left in %TEMP%: $(deploy_temp_entries | comm -13 <(echo "$temp_before") -)"
    echo "ok    the quiet uninstall command ended with 3 over the running program, nothing changed"
    echo "      it is: $(deploy_registry_text "$key_current" QuietUninstallString)"
    local held stop=$build/hold-stop
    held=$(unix_path "$folder")/LIZENZEN.txt
    rm -f "$stop" "$build/hold.log"
    "$wine" "$hold" "$(windows_path "$held")" "$(windows_path "$stop")" >"$build/hold.log" 2>&1 &
    deploy_holder=$!
    for _ in $(seq 100); do
        grep -q held "$build/hold.log" 2>/dev/null && break
        sleep 0.2
    done
    grep -q held "$build/hold.log" || fail "hold_file.exe does not hold $held"
    deploy_quiet_uninstall "$key_current" 2
    touch "$stop"
    wait "$deploy_holder" || fail "hold_file.exe failed"
    deploy_holder=
    "$wineserver" -w
    if [ ! -f "$held" ] || [ ! -f "$link_current" ] || [ ! -f "$(unix_path "$folder")/$uninstaller" ] ||
        ! "$wine" reg query "$key_current" >/dev/null 2>&1; then
        fail "the quiet uninstall command that ended with 2 did not keep the file, the link, the uninstaller and the entry"
    fi
    [ "$temp_before" = "$(deploy_temp_entries)" ] ||
        fail "the quiet uninstall command left in %TEMP%: $(deploy_temp_entries | comm -13 <(echo "$temp_before") -)"
    echo "ok    the quiet uninstall command ended with 2 over a file held open, and kept the entry," \
        "the link and itself"
    deploy_quiet_uninstall "$key_current" 0
    check_removed "$folder" "$key_current" "$link_current"
    local all='C:\Program Files\Programme für alle\UTF-8 Konverter (still)'
    installer 0 /S /AllUsers "/D=$all"
    check_installed "$all" "$key_all" "$link_all"
    deploy_quiet_uninstall "$key_all" 0
    check_removed "$all" "$key_all" "$link_all"
    [ "$temp_before" = "$(deploy_temp_entries)" ] ||
        fail "the quiet uninstall command left in %TEMP%: $(deploy_temp_entries | comm -13 <(echo "$temp_before") -)"
    echo "ok    the quiet uninstall command of either kind ended with 0, everything gone, nothing" \
        "left in %TEMP%"
}

# Silent, a folder given without a mode is the current user's, whatever else is installed; an
# all-users folder outside the program folders of Windows ends with exit code 7, a folder with
# a character that the quiet uninstall command cannot carry with 4; neither changes anything.
deploy_check_silent_folders() {
    local mine="C:\\users\\$user\\Programme für mich\\UTF-8 Konverter" before folder
    installer 0 /S /AllUsers "/D=$folder_all"
    check_installed "$folder_all" "$key_all" "$link_all"
    before=$(snapshot "$folder_all" "$key_all" "$link_all")
    for folder in "$mine" 'C:\Werkzeuge\UTF-8 Konverter'; do
        installer 7 /S /AllUsers "/D=$folder"
        [ ! -e "$(unix_path "$folder")" ] || fail "setup /S /AllUsers /D=$folder made the folder"
    done
    # cmd, through which the checks start the installer, leaves a lone % and ! as they are.
    for folder in 'C:\Werkzeuge\100 % UTF-8' 'C:\Werkzeuge\UTF-8!'; do
        installer 4 /S /CurrentUser "/D=$folder"
        [ ! -e "$(unix_path "$folder")" ] || fail "setup /S /CurrentUser /D=$folder made the folder"
    done
    [ "$before" = "$(snapshot "$folder_all" "$key_all" "$link_all")" ] ||
        fail "a refused installation changed the installation for all users"
    echo "ok    silent, for all users below C:\\users and in C:\\Werkzeuge exit code 7, folders with" \
        "% or ! exit code 4, nothing changed"
    installer 0 /S "/D=$mine"
    check_installed "$mine" "$key_current" "$link_current"
    [ "$before" = "$(snapshot "$folder_all" "$key_all" "$link_all")" ] ||
        fail "setup /S /D=$mine changed the installation for all users"
    echo "ok    setup /S /D=FOLDER beside an installation for all users installed for the current user"
    uninstall "$mine" /S
    check_removed "$mine" "$key_current" "$link_current"
    uninstall "$folder_all" /S
    check_removed "$folder_all" "$key_all" "$link_all"
}

# The MSI package names its folder and the help link in its uninstall entry, and msiexec /x
# over the running program fails and changes nothing.
deploy_check_msi_running() { # uninstall entry
    local location before code=0
    location=$(entry_value "$1" InstallLocation)
    [ "${location%\\}" = "$folder_msi" ] || fail "$1 names '$location', not $folder_msi"
    [ "$(entry_value "$1" HelpLink)" = "$publisher_url" ] || fail "$1 has no HelpLink"
    start_program "$(unix_path "$folder_msi")" "$build/utf8-konverter-wine-msi.png"
    before=$(snapshot "$folder_msi" "$1" "$link_msi")
    "$wine" msiexec /x "$(windows_path "$msi")" /qn || code=$?
    [ "$code" -ne 0 ] || fail "msiexec /x ended with 0 over the running program"
    [ "$before" = "$(snapshot "$folder_msi" "$1" "$link_msi")" ] ||
        fail "msiexec /x over the running program changed the installation"
    stop_program
    # 1603, ERROR_INSTALL_FAILURE, comes through Wine as its low byte, 67.
    echo "ok    the MSI's entry names $location; msiexec /x over the running program ended with" \
        "$code and changed nothing"
}
