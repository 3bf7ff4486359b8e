#!/bin/sh
# Runs a Qt test under wine and hands its results to ctest: under wine a Qt
# test writes nothing to the terminal, its results come only through -o. Run
# it on a display of its own (OnDisplay.sh). A program that has written
# its last result and does not end fails at once rather than at ctest's
# time-out: a hang at exit is a fault of its own, one a person closing the
# window meets too.
# Usage: RunQtTest.sh WINE TEST [TEST OPTIONS]
set -u
wine=$1 test=$2
shift 2

# How long a program may take to end once its tests are done, on a busy machine.
ending_seconds=20

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A path from the root is on wine's drive Z:, where the test starts.
results="$scratch/results.txt"
# In a session of its own, so that a program that hangs can be ended whole.
setsid "$wine" "$test" -o "$results,txt" "$@" &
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
