#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Signs a Windows program file, DLL or MSI package in place with an Authenticode signature
# (SHA-256), with osslsigncode: the certificate and key from the PKCS#12 file
# UTF8K_SIGN_PKCS12, its password from the file UTF8K_SIGN_PASSWORD_FILE. With
# UTF8K_SIGN_TIMESTAMP_URL the signature is time-stamped by that server (RFC 3161); without it,
# its signing time is SOURCE_DATE_EPOCH where that is set, so that two builds sign alike.
# makensis runs it for the uninstaller and the installer.
# Usage: sign-windows.sh FILE
set -euo pipefail
file=$1
: "${UTF8K_SIGN_PKCS12:?names no PKCS#12 file}"
: "${UTF8K_SIGN_PASSWORD_FILE:?names no password file}"
[ -f "$UTF8K_SIGN_PKCS12" ] || { echo "No PKCS#12 file $UTF8K_SIGN_PKCS12" >&2; exit 1; }
[ -f "$UTF8K_SIGN_PASSWORD_FILE" ] || {
    echo "No password file $UTF8K_SIGN_PASSWORD_FILE" >&2
    exit 1
}
options=(-pkcs12 "$UTF8K_SIGN_PKCS12" -readpass "$UTF8K_SIGN_PASSWORD_FILE" -h sha256)
# The name and web address that Windows shows with the signature, where the build names them.
[ -z "${UTF8K_SIGN_NAME:-}" ] || options+=(-n "$UTF8K_SIGN_NAME")
[ -z "${UTF8K_SIGN_URL:-}" ] || options+=(-i "$UTF8K_SIGN_URL")
if [ -n "${UTF8K_SIGN_TIMESTAMP_URL:-}" ]; then
    options+=(-ts "$UTF8K_SIGN_TIMESTAMP_URL")
elif [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    options+=(-time "$SOURCE_DATE_EPOCH")
fi
# osslsigncode writes a new file only.
signed=$file.signing
rm -f "$signed"
trap 'rm -f "$signed"' EXIT
osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null
mv "$signed" "$file"
chmod 644 "$file"
