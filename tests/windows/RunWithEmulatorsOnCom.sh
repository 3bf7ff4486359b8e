#!/bin/sh
# Runs a test under wine against COUNT emulated programmers on COM1..COMCOUNT:
# the Linux vetlis-emu on pseudo-terminals, wine's ports mapped to them for the
# run and unmapped after. Wine reads the mapping when its server starts, so the
# server is stopped around it; ctest runs these tests alone. Each programmer
# gets EMULATOR OPTIONS, with %n in them its number (a serial number of its
# own) and %d a folder that lasts the run (where a line's chips are taken out
# to). With --busy two busy loops keep the machine busy while the test runs, as
# a bench PC running other work is. The test is a command run as it is (wine
# and a Windows program, or a script that starts several), with COM1's
# emulator's process id in VETLIS_EMULATOR_PID, so it can pull the cable.
# Usage: RunWithEmulatorsOnCom.sh [--busy] EMULATOR WINE WINESERVER COUNT "EMULATOR OPTIONS" COMMAND...
set -u
busy=no
if [ "$1" = --busy ]; then
    busy=yes
    shift
fi
emulator=$1 wine=$2 wineserver=$3 count=$4 emulator_options=$5
shift 5

if [ ! -x "$emulator" ]; then
    echo "SKIPPED: no emulated programmer at $emulator; build vetlis-emu with the default preset first"
    exit 77
fi

scratch=$(mktemp -d)
mkdir "$scratch/run"
emulators=""
loops=""
finish() {
    i=1
    while [ $i -le "$count" ]; do
        "$wine" reg delete 'HKLM\Software\Wine\Ports' /v "COM$i" /f > /dev/null 2>&1
        i=$((i + 1))
    done
    "$wineserver" -k 2> /dev/null
    "$wineserver" -w 2> /dev/null
    # shellcheck disable=SC2086 # the ids are words
    kill $emulators $loops 2> /dev/null
    wait 2> /dev/null
    rm -rf "$scratch"
}
trap finish EXIT

i=1
while [ $i -le "$count" ]; do
    options=$(printf '%s' "$emulator_options" | sed "s|%n|$i|g; s|%d|$scratch/run|g")
    # shellcheck disable=SC2086 # the options are words
    "$emulator" $options > "$scratch/emulator$i.out" 2> "$scratch/emulator$i.err" &
    emulators="$emulators $!"
    [ $i -eq 1 ] && first=$!
    tries=0
    while [ ! -s "$scratch/emulator$i.out" ] && [ $tries -lt 100 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    terminal=$(head -n 1 "$scratch/emulator$i.out")
    case "$terminal" in
        /dev/pts/*) ;;
        *) echo "emulated programmer $i gave no terminal: $(cat "$scratch/emulator$i.err")"; exit 1 ;;
    esac
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$i" /d "$terminal" /f > /dev/null 2>&1 || exit 1
    echo "COM$i is $terminal"
    i=$((i + 1))
done
"$wineserver" -k 2> /dev/null
"$wineserver" -w 2> /dev/null

if [ $busy = yes ]; then
    for loop in 1 2; do
        sh -c 'while :; do :; done' &
        loops="$loops $!"
    done
fi
VETLIS_EMULATOR_PID=$first "$@"
