#!/usr/bin/env bash
# Shared set-up for ./run, ./test and CI: the system packages a preset needs,
# then configure and build it.
# Usage: scripts/setup.sh [--packages] [preset]   (default: "default";
#        --packages installs the preset's system packages and stops there)
#   run                  the tool alone (what ./run needs)
#   windows, ci-windows  the libraries without Qt for Windows, tests under wine
#   windows-app, ci-windows-app
#                        the whole tool for Windows: Qt and libpq cross-built
#                        from Debian's sources into /var/cache/vetlis
#                        (scripts/windows-sdk.sh, reused when there), and the
#                        Linux vetlis-emu the COM1 tests under wine drive
#   any other            the tool, its tests and benchmarks, and what they drive
set -euo pipefail
cd "$(dirname "$0")/.."

packages_only=false
if [[ ${1:-} == --packages ]]; then packages_only=true; shift; fi
preset="${1:-default}"

# Building and running the tool.
tool_packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl-dev
               qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core libqt6svg6
               libpq-dev pkg-config)
# The tests, benchmarks, fuzzers, package check and screenshots besides; lld
# links the many test programs several times faster (its LLVM comes with clang).
test_packages=(doctest-dev binutils srecord xvfb xauth imagemagick xdotool openbox x11-utils
               clang libclang-rt-14-dev lld time lintian strace xterm postgresql
               linux-perf valgrind)
# The Windows cross build and wine to run its tests.
# (fonts-wine: the sans face the tests put in the prefix, as a Windows PC has one)
windows_packages=(cmake ninja-build doctest-dev g++-mingw-w64-x86-64-posix wine wine64 fonts-wine)
# Cross-building Qt and libpq from Debian's sources, the installer, the window under wine.
windows_app_packages=(dpkg-dev qt6-base-dev-tools gcc-mingw-w64-x86-64-posix nsis xvfb xauth)

case "$preset" in
    run) packages=("${tool_packages[@]}") ;;
    windows | ci-windows) packages=("${windows_packages[@]}") ;;
    windows-app | ci-windows-app)
        packages=("${tool_packages[@]}" "${windows_packages[@]}" "${windows_app_packages[@]}" xdotool x11-utils) ;;
    *) packages=("${tool_packages[@]}" "${test_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    if [[ $EUID -eq 0 ]]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq || true
        apt-get install -y --no-install-recommends "${missing[@]}"
    else
        echo "Missing packages. Run as root:" >&2
        echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
fi

$packages_only && exit 0

if [[ $preset == windows-app || $preset == ci-windows-app ]]; then
    scripts/windows-sdk.sh > /dev/null
    # The emulated programmer the COM1 tests put behind wine's COM1: a build
    # folder that has one (./test's) is left as it is.
    if [[ ! -x build/emulator/vetlis-emu ]]; then
        cmake --preset run > /dev/null
        cmake --build build --target vetlis-emu -j "$(nproc)"
    fi
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
# The Windows build's installer, in its build folder.
if [[ $preset == windows-app || $preset == ci-windows-app ]]; then
    (cd build-windows-app && cpack > /dev/null)
    echo "Installer: $(ls build-windows-app/vetlis-*-win64.exe)"
fi
