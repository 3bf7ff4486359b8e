#!/bin/sh
# Runs a command on a display of its own, an Xvfb screen of 1280 x 1024 that
# ends with it. Every wine test whose programs use Qt runs on one, windows or
# not: the first program of a wine server to make a window (Qt makes one for
# its event loop, shown or not) starts wine's desktop with that program's
# display, and a desktop started without one shows no window of any program
# for as long as it lives, whichever test started it. The server picks the
# display's number itself, so tests that start at the same moment never take
# the same one (xvfb-run -a can).
# Usage: OnDisplay.sh COMMAND...
set -u
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$scratch/display" > "$scratch/xvfb.log" 2>&1 &
server=$!
finish() {
    kill "$server" 2> /dev/null
    wait "$server" 2> /dev/null
    rm -rf "$scratch"
}
trap finish EXIT
# The number is written once the server takes connections.
tries=0
until grep -q '^[0-9]' "$scratch/display" 2> /dev/null; do
    if ! kill -0 "$server" 2> /dev/null || [ $tries -ge 300 ]; then
        echo "FAIL: Xvfb gave no display: $(cat "$scratch/xvfb.log")"
        exit 1
    fi
    sleep 0.05
    tries=$((tries + 1))
done
DISPLAY=":$(head -n 1 "$scratch/display")" "$@"
