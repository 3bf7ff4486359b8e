#!/bin/sh
# vetlis-cli.exe under wine writing a 24C64 through COM1 while the emulated
# programmer (started by tests/windows/RunWithEmulatorsOnCom.sh with slow page
# writes, so the write lasts several seconds) is killed: the cable pulled. The
# tool must end soon after with "no link", not hang or report success.
# Usage: CliPulledCable.sh WINE VETLIS-CLI.EXE
set -u
wine=$1 cli=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
head -c 8192 /dev/urandom > image.bin

"$wine" "$cli" --port COM1 --family 24 --size 64 --format bin write image.bin > out.txt 2>&1 &
cli_pid=$!
# Wine takes a few seconds to start the program on a busy machine; the write
# lasts about 26 s.
sleep 8
kill "$VETLIS_EMULATOR_PID"
killed_at=$(date +%s)
wait "$cli_pid"
status=$?
took=$(($(date +%s) - killed_at))
cat out.txt
echo "--- vetlis-cli write -> $status, ${took}s after the cable was pulled"
if [ "$status" -ne 3 ]; then
    echo "FAIL: exit status $status, expected 3 (no link)"
    exit 1
fi
if [ "$took" -gt 4 ]; then
    echo "FAIL: the pulled cable was noticed only after ${took}s"
    exit 1
fi
echo "PASS"
