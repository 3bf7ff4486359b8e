#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (errors fail, warnings are
# printed), installs it with apt-get as a user would, and runs the installed
# command line against its emulated programmer. Needs root.
# Usage: scripts/package-check.sh [preset]   (default: "default"; its build folder is build/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "${1:-default}" >/dev/null
(cd build && cpack -G DEB >/dev/null)
package=$(ls build/vetlis_*.deb)
echo "lintian on $package:"
lintian --fail-on error --tag-display-limit 0 "$package" || { echo "lintian found errors" >&2; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall "./$package" >/dev/null
echo "installed $package"
(cd / && /usr/bin/vetlis-cli --emulate identify)
/usr/bin/vetlis --version
for f in /usr/bin/vetlis /usr/bin/vetlis-emu /usr/share/applications/vetlis.desktop \
         /usr/share/applications/vetlis-production.desktop /usr/share/applications/vetlis-buffer.desktop \
         /usr/share/icons/hicolor/scalable/apps/vetlis.svg /usr/share/icons/hicolor/24x24/apps/vetlis.svg \
         /usr/share/man/man1/vetlis.1.gz /usr/share/man/man1/vetlis-cli.1.gz /usr/share/man/man1/vetlis-emu.1.gz \
         /usr/share/doc/vetlis/copyright /usr/share/doc/vetlis/changelog.gz; do
    [[ -e "$f" ]] || { echo "missing after install: $f" >&2; exit 1; }
done
echo "the installed files are in place"
# Qt is in the system's folders: a search path of the programs' own would only
# make the loader look beside them for every library on every start.
for program in /usr/bin/vetlis /usr/bin/vetlis-cli /usr/bin/vetlis-emu; do
    if readelf -d "$program" | grep -E 'R(UN)?PATH'; then
        echo "$program carries a library search path" >&2; exit 1
    fi
done
echo "the installed programs carry no library search path"
