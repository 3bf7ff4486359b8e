#!/usr/bin/env bash
# How long `./run` takes on a fresh Debian 12 machine until the window shows:
# the packages it installs, the build, the start. Each commit gets a new
# Debian tree of its own (debootstrap, made once and copied) in which `./run`
# is started as on a new machine, with the window going to a private Xvfb
# display of this machine.
#
# Usage: bench/time-to-window.sh COMMIT...     (as root; about five minutes each)
# Needs: debootstrap, xvfb, xdotool, imagemagick, bc, and the Debian mirror.
# Leaves a log and a screenshot of each window in $VETLIS_FRESH (/var/tmp/vetlis-fresh).
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $EUID -eq 0 ]] || { echo "time-to-window.sh: run as root (debootstrap, chroot, mount)" >&2; exit 1; }
(($#)) || { echo "usage: bench/time-to-window.sh COMMIT..." >&2; exit 1; }

work="${VETLIS_FRESH:-/var/tmp/vetlis-fresh}"
display=:77
mkdir -p "$work"
if [[ ! -x "$work/base/bin/bash" ]]; then
    echo "Making a fresh Debian 12 tree in $work/base"
    debootstrap bookworm "$work/base" http://deb.debian.org/debian > "$work/debootstrap.log"
fi

Xvfb "$display" -screen 0 1280x1024x24 > "$work/xvfb.log" 2>&1 &
xvfb=$!
mounted=()
cleanup() {
    local m
    for ((i = ${#mounted[@]} - 1; i >= 0; --i)); do umount "${mounted[i]}" || true; done
    mounted=()
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

measure() {
    local commit=$1 root="$work/$1"
    rm -rf "$root"
    cp -a "$work/base" "$root"
    mkdir -p "$root/root/vetlis" "$root/tmp/.X11-unix"
    git archive "$commit" | tar -x -C "$root/root/vetlis"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # The mirror's own settings, as a machine of this place has them.
    cp /etc/apt/apt.conf.d/99* "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
    for m in proc sys dev dev/pts tmp/.X11-unix; do
        mount --bind "/$m" "$root/$m"
        mounted+=("$root/$m")
    done

    local start end run
    start=$(date +%s.%N)
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DISPLAY="$display" \
        LANG=C.UTF-8 bash -c 'cd /root/vetlis && ./run' > "$work/$commit.log" 2>&1 &
    run=$!
    local window
    until window=$(DISPLAY="$display" xdotool search --onlyvisible --name "Ветлис" 2>/dev/null | head -1); do
        kill -0 "$run" 2>/dev/null || { echo "$commit: ./run ended without a window (see $work/$commit.log)" >&2; return 1; }
        sleep 0.2
    done
    end=$(date +%s.%N)
    DISPLAY="$display" import -window root "$work/$commit.png"
    printf '%s: window after %.0f s; %d packages set up; %s build steps\n' "$commit" "$(echo "$end - $start" | bc)" \
        "$(grep -c '^Setting up' "$work/$commit.log" || true)" \
        "$(grep -o '^\[[0-9]*/[0-9]*\]' "$work/$commit.log" | tail -1 | tr -d '[]' | cut -d/ -f2)"
    kill "$(DISPLAY="$display" xdotool getwindowpid "$window")" || true
    wait "$run" 2>/dev/null || true
    for ((i = ${#mounted[@]} - 1; i >= 0; --i)); do umount "${mounted[i]}"; done
    mounted=()
}

for commit in "$@"; do
    measure "$(git rev-parse --short "$commit")"
done
