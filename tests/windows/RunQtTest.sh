#!/bin/sh
# Runs a Qt test under wine and hands its results to ctest: under wine a Qt
# test writes nothing to the terminal, its results come only through -o. With
# WINDOW the test gets a display of its own in Xvfb.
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

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A path from the root is on wine's drive Z:, where the test starts.
results="$scratch/results.txt"
if [ $window = yes ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$wine" "$test" -o "$results,txt" "$@"
else
    "$wine" "$test" -o "$results,txt" "$@"
fi
status=$?
if [ ! -s "$results" ]; then
    echo "no results from $test (exit status $status)"
    exit $((status == 0 ? 1 : status))
fi
cat "$results"
exit "$status"
