#!/bin/sh
# Runs a command under wine against N emulated programmers on COM1..COMN (the
# Linux vetlis-emu on pseudo-terminals, paced like a real line, a production
# line's chip swaps), on a machine kept busy by two busy loops, as a bench PC
# running other work is. Wine reads the port mapping when its server starts,
# so the server is stopped around it; ctest runs this test alone.
# Usage: RunWithEmulatorsOnCom.sh EMULATOR WINE WINESERVER N COMMAND...
set -u
emulator=$1 wine=$2 wineserver=$3 count=$4
shift 4

if [ ! -x "$emulator" ]; then
    echo "SKIPPED: no emulated programmer at $emulator; build vetlis-emu with the default preset first"
    exit 77
fi

scratch=$(mktemp -d)
mkdir "$scratch/chips"
pids=""
busy=""
finish() {
    i=1
    while [ $i -le "$count" ]; do
        "$wine" reg delete 'HKLM\Software\Wine\Ports' /v "COM$i" /f > /dev/null 2>&1
        i=$((i + 1))
    done
    "$wineserver" -k 2> /dev/null
    "$wineserver" -w 2> /dev/null
    # shellcheck disable=SC2086 # the ids are words
    kill $pids $busy 2> /dev/null
    wait 2> /dev/null
    rm -rf "$scratch"
}
trap finish EXIT

i=1
while [ $i -le "$count" ]; do
    "$emulator" --family 24 --size 64 --paced --page-time 20 --serial "00:1c:a5:0$i" \
        --take-out "$scratch/chips" --empty-for 500 > "$scratch/emulator$i.out" 2> "$scratch/emulator$i.err" &
    pids="$pids $!"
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

for loop in 1 2; do
    sh -c 'while :; do :; done' &
    busy="$busy $!"
done
"$@"
