#!/bin/sh
# Runs a test under wine against an emulated programmer on COM1: the Linux
# vetlis-emu on a pseudo-terminal, wine's COM1 mapped to it for the run and
# unmapped after. Wine reads the mapping when its server starts, so the server
# is stopped around it; ctest runs this test alone. The test is a command run
# as it is (wine and a Windows program, or a script that starts several), with
# the emulator's process id in VETLIS_EMULATOR_PID, so it can pull the cable.
# Usage: RunWithEmulatorOnCom1.sh EMULATOR WINE WINESERVER "EMULATOR OPTIONS" COMMAND...
set -u
emulator=$1 wine=$2 wineserver=$3 emulator_options=$4
shift 4

if [ ! -x "$emulator" ]; then
    echo "SKIPPED: no emulated programmer at $emulator; build vetlis-emu with the default preset first"
    exit 77
fi

scratch=$(mktemp -d)
# shellcheck disable=SC2086 # the options are words
"$emulator" $emulator_options > "$scratch/emulator.out" 2> "$scratch/emulator.err" &
emulator_pid=$!
finish() {
    "$wine" reg delete 'HKLM\Software\Wine\Ports' /v COM1 /f > /dev/null 2>&1
    "$wineserver" -k 2> /dev/null
    "$wineserver" -w 2> /dev/null
    kill "$emulator_pid" 2> /dev/null
    wait "$emulator_pid" 2> /dev/null
    rm -rf "$scratch"
}
trap finish EXIT

tries=0
while [ ! -s "$scratch/emulator.out" ] && [ $tries -lt 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
terminal=$(head -n 1 "$scratch/emulator.out")
case "$terminal" in
    /dev/pts/*) ;;
    *) echo "the emulated programmer gave no terminal: $(cat "$scratch/emulator.err")"; exit 1 ;;
esac

"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$terminal" /f > /dev/null 2>&1 || exit 1
"$wineserver" -k 2> /dev/null
"$wineserver" -w 2> /dev/null
echo "COM1 is $terminal"
VETLIS_EMULATOR_PID=$emulator_pid "$@"
