#!/bin/sh
# Runs a Qt test under wine and hands its results to ctest: under wine a Qt
# test writes nothing to the terminal, its results come only through -o. With
# WINDOW the test gets a display of its own in Xvfb. A program that has written
# its last result and does not end fails at once rather than at ctest's
# time-out: a hang at exit is a fault of its own, one a person closing the
# window meets too.
# Usage: RunQtTest.sh WINE [WINDOW] TEST [TEST OPTIONS]
set -u
wine=$1
shift
window=no
if [ "$1" = WINDOW ]; then
    window=yes
    shift
fi
test=$1
shift

# How long a program may take to end once its tests are done, on a busy machine.
ending_seconds=20

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A path from the root is on wine's drive Z:, where the test starts.
results="$scratch/results.txt"
# In a session of its own, so that a program that hangs goes with its display.
if [ $window = yes ]; then
    setsid xvfb-run -a -s "-screen 0 1280x1024x24" "$wine" "$test" -o "$results,txt" "$@" &
else
    setsid "$wine" "$test" -o "$results,txt" "$@" &
fi
program=$!
waited=0
while kill -0 "$program" 2> /dev/null; do
    if grep -q '^\*\*\*\*\*\*\*\*\* Finished testing of ' "$results" 2> /dev/null; then
        if [ $waited -ge $((ending_seconds * 10)) ]; then
            cat "$results"
            echo "FAIL: $test wrote its last result but had not ended ${ending_seconds} s later"
            kill -- "-$program" 2> /dev/null
            wait "$program" 2> /dev/null
            exit 1
        fi
        waited=$((waited + 1))
    fi
    sleep 0.1
done
wait "$program"
status=$?
if [ ! -s "$results" ]; then
    echo "no results from $test (exit status $status)"
    exit $((status == 0 ? 1 : status))
fi
cat "$results"
exit "$status"
