#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# Writes the winget manifests of the Windows downloads in PACKAGES into PACKAGES/winget: the
# version, the installers (the NSIS installer for the current user and for all users, the MSI
# package for all users, each with its switches and SHA-256) and the German default locale,
# ready for a pull request to the winget community repository, whose folder
# manifests/<letter>/<publisher>/<product>/<version>/ takes the three files.
# Usage: winget-manifest.sh PACKAGE_SH PACKAGES
# shellcheck disable=SC2154 # the names of package.sh
set -euo pipefail
# shellcheck source=/dev/null # written by the build: the names of the packages
source "$1"
packages=$2
out=$packages/winget
rm -rf "$out"
mkdir -p "$out"
# The schema that the community repository asks for now.
manifest_version=1.10.0
schema=https://aka.ms/winget-manifest
setup=$package-setup.exe
msi=$package.msi
sha() { sha256sum "$packages/$1" | cut -d' ' -f1 | tr 'a-f' 'A-F'; }
msi_product_code=$(msiinfo export "$packages/$msi" Property | tr -d '\r' |
    sed -n 's/^ProductCode\t//p')
[ -n "$msi_product_code" ] || { echo "No product code in $msi" >&2; exit 1; }
release_date=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%F)
header() { # type
    echo "# yaml-language-server: \$schema=$schema.$1.$manifest_version.schema.json"
    echo "PackageIdentifier: $winget_id"
    echo "PackageVersion: \"$version\""
}
footer() { # type
    echo "ManifestType: $1"
    echo "ManifestVersion: $manifest_version"
}

{
    header version
    echo "DefaultLocale: de-DE"
    footer version
} >"$out/$winget_id.yaml"

nsis_installer() { # scope, mode switch, name in Apps
    cat <<YAML
- Architecture: x64
  InstallerType: nullsoft
  Scope: $1
  InstallerUrl: $download_url$setup
  InstallerSha256: $(sha "$setup")
  InstallerSwitches:
    Silent: /S
    SilentWithProgress: /S
    InstallLocation: /D=<INSTALLPATH>
    Custom: $2
YAML
    [ "$1" = user ] || echo "  ElevationRequirement: elevatesSelf"
    cat <<YAML
  ProductCode: $application_id
  AppsAndFeaturesEntries:
  - DisplayName: $3
    Publisher: $publisher
    DisplayVersion: "$version"
    ProductCode: $application_id
YAML
}
{
    header installer
    cat <<YAML
InstallerLocale: de-DE
Platform:
- Windows.Desktop
MinimumOSVersion: 10.0.0.0
InstallModes:
- interactive
- silent
- silentWithProgress
UpgradeBehavior: install
ReleaseDate: $release_date
ExpectedReturnCodes:
- InstallerReturnCode: 3
  ReturnResponse: packageInUse
- InstallerReturnCode: 4
  ReturnResponse: invalidParameter
- InstallerReturnCode: 5
  ReturnResponse: cancelledByUser
- InstallerReturnCode: 6
  ReturnResponse: alreadyInstalled
- InstallerReturnCode: 7
  ReturnResponse: invalidParameter
Installers:
YAML
    nsis_installer user /CurrentUser "$product_current_user"
    nsis_installer machine /AllUsers "$product_all_users"
    cat <<YAML
- Architecture: x64
  InstallerType: msi
  Scope: machine
  InstallerUrl: $download_url$msi
  InstallerSha256: $(sha "$msi")
  InstallerSwitches:
    Silent: /qn
    SilentWithProgress: /qb
    InstallLocation: INSTALLDIR="<INSTALLPATH>"
  ProductCode: "$msi_product_code"
  AppsAndFeaturesEntries:
  - DisplayName: $product
    Publisher: $publisher
    DisplayVersion: "$msi_version"
    ProductCode: "$msi_product_code"
    UpgradeCode: "$msi_upgrade_code"
YAML
    footer installer
} >"$out/$winget_id.installer.yaml"

{
    header defaultLocale
    cat <<YAML
PackageLocale: de-DE
Publisher: $publisher
PublisherUrl: $publisher_url
PackageName: $product
PackageUrl: $publisher_url
License: $licence
Copyright: "$copyright"
ShortDescription: "$description"
Description: "$long_description"
Moniker: ${executable%.exe}
Tags:
- utf-8
- unicode
- windows-1252
- zeichensatz
YAML
    footer defaultLocale
} >"$out/$winget_id.locale.de-DE.yaml"
