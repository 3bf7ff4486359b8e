#!/usr/bin/env bash
# Shared set-up for ./run and ./test: system packages, configure, build.
# Usage: scripts/setup.sh [preset]   (default: "default")
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-default}"

packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl-dev
          qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core binutils srecord xvfb xauth imagemagick xdotool
          clang libclang-rt-14-dev time libqt6svg6 openbox x11-utils lintian strace
          libpq-dev pkg-config postgresql)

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

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
