#!/usr/bin/env bash
# Cross-builds what the Windows programs link against, from Debian's own
# sources: Qt (Core, Gui, Widgets, Test, the windows platform plugin and style)
# and libpq. Each goes into a cache folder outside the tree named by its
# version and a hash of its build options, so a second run reuses it and a new
# version or a changed option builds afresh.
# The last builds are linked as <cache>/qt and <cache>/libpq.
# Usage: scripts/windows-sdk.sh [qt|libpq|sources]   both when none is named;
# "sources" only makes sure apt can fetch Debian's sources. Prints the install
# folders, one a line:
#   QT=<folder>
#   PQ=<folder>
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cache="${VETLIS_CACHE:-/var/cache/vetlis}"
jobs="${VETLIS_JOBS:-$(nproc)}"
sdk_toolchain="$root/cmake/mingw-w64-x86_64-sdk.cmake"

qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF
    -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF
    -DFEATURE_zstd=OFF -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF
    -DFEATURE_gif=OFF -DFEATURE_jpeg=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
)
pq_options=(
    --host=x86_64-w64-mingw32 --without-readline --without-zlib --without-icu
    --without-openssl --without-gssapi --without-ldap --disable-nls
)

say() { echo "windows-sdk: $*" >&2; }

deb_src_list=/etc/apt/sources.list.d/vetlis-deb-src.sources

# apt-get source needs a deb-src line for the suites the binaries come from.
ensure_deb_src() {
    grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && return
    grep -qs '^deb-src' /etc/apt/sources.list && return
    say "adding $deb_src_list"
    cat > "$deb_src_list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq
}

source_version() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2; exit}'; }

# The options, the toolchain and the patches a build was made with, in twelve
# hex digits.
options_hash() { printf '%s\n' "$@" | cat - "$sdk_toolchain" | sha256sum | cut -c1-12; }

# The last build of each, at a name that stays: the presets find them there.
link_current() { ln -sfn "$2" "$cache/$1"; }

# Unpacks Debian's source of package $1 into $2 (its patches applied).
fetch_source() {
    local package=$1 into=$2
    rm -rf "$into" && mkdir -p "$into"
    (cd "$into" && apt-get source -qq "$package" >&2)
}

# Adds a condition to each "#if QT_CONFIG(feature)" line of a file of the
# windows platform plugin, and stops unless exactly two were found.
require_with() {
    local file=$1/src/plugins/platforms/windows/$2 feature=$3 also=$4
    sed -i "s/^#if QT_CONFIG($feature)\$/#if QT_CONFIG($feature) \\&\\& QT_CONFIG($also)/" "$file"
    if [[ $(grep -c "QT_CONFIG($feature) && QT_CONFIG($also)" "$file") != 2 ]]; then
        say "$file: the two $feature checks were not found; the patch needs a look"
        exit 1
    fi
}

# Two checks in Qt 6.4.2's windows platform plugin lack a condition when
# features are off: qwindowsintegration.cpp uses the DirectWrite font database
# under a DirectWrite-3 check, but it is compiled only with Direct2D; with
# OpenGL off, dynamic OpenGL stays on and qwindowswindow.cpp uses OpenGL's
# static context under that check alone. Either way qwindows.dll does not build.
patch_qwindows() {
    require_with "$1" qwindowsintegration.cpp directwrite3 direct2d
    require_with "$1" qwindowswindow.cpp dynamicgl opengl
}

build_qt() {
    local version hash prefix work src
    version=$(source_version qt6-base)
    hash=$(options_hash "${qt_options[@]}" "patched: qwindowsintegration.cpp directwrite3 && direct2d" \
        "patched: qwindowswindow.cpp dynamicgl && opengl")
    prefix="$cache/qt-$version-$hash"
    if [[ -f $prefix/.complete ]]; then link_current qt "$prefix"; echo "QT=$prefix"; return; fi
    say "building Qt $version into $prefix"
    work="$cache/work/qt-$version-$hash"
    fetch_source qt6-base "$work/src"
    src=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -1)
    patch_qwindows "$src"
    # A fresh build folder each time: configure in an old one keeps old feature values.
    rm -rf "$work/build" "$prefix"
    local start=$SECONDS
    cmake -G Ninja -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$sdk_toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}" >&2
    cmake --build "$work/build" -j "$jobs" >&2
    cmake --install "$work/build" >&2
    say "Qt built in $((SECONDS - start)) s, $(du -sh "$prefix" | cut -f1)"
    touch "$prefix/.complete"
    rm -rf "$work"
    link_current qt "$prefix"
    echo "QT=$prefix"
}

build_libpq() {
    local version hash prefix work src
    version=$(source_version postgresql-15)
    hash=$(options_hash "${pq_options[@]}")
    prefix="$cache/libpq-$version-$hash"
    if [[ -f $prefix/.complete ]]; then link_current libpq "$prefix"; echo "PQ=$prefix"; return; fi
    say "building libpq $version into $prefix"
    work="$cache/work/libpq-$version-$hash"
    fetch_source postgresql-15 "$work/src"
    src=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'postgresql-15-*' | head -1)
    rm -rf "$prefix"
    local start=$SECONDS
    mkdir -p "$work/build"
    (cd "$work/build" && "$src/configure" --prefix="$prefix" "${pq_options[@]}" >&2)
    make -C "$work/build/src/include" -j "$jobs" >&2
    make -C "$work/build/src/common" -j "$jobs" >&2
    make -C "$work/build/src/port" -j "$jobs" >&2
    make -C "$work/build/src/interfaces/libpq" -j "$jobs" >&2
    make -C "$work/build/src/include" install >&2
    make -C "$work/build/src/interfaces/libpq" install >&2
    say "libpq built in $((SECONDS - start)) s, $(du -sh "$prefix" | cut -f1)"
    touch "$prefix/.complete"
    rm -rf "$work"
    link_current libpq "$prefix"
    echo "PQ=$prefix"
}

mkdir -p "$cache"
ensure_deb_src
case "${1:-all}" in
    qt) build_qt ;;
    libpq) build_libpq ;;
    sources) ;;
    all) build_qt; build_libpq ;;
    *) say "unknown part: $1 (qt, libpq, sources)"; exit 2 ;;
esac
