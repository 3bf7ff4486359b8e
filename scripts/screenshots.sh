#!/usr/bin/env bash
# Regenerates the screenshots in docs/ under Xvfb: the window at start, and the
# demo mode after a successful "i".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default >/dev/null

shoot() { # shoot OUTPUT ARGS... : start the window, optionally press "i", grab the screen
    local output=$1 press_i=$2; shift 2
    xvfb-run -a -s "-screen 0 640x480x24" bash -c '
        "$@" & app=$!
        for _ in $(seq 50); do xdotool search --name "^Ветлис$" >/dev/null 2>&1 && break; sleep 0.1; done
        sleep 0.5
        if [[ '"$press_i"' == yes ]]; then
            window=$(xdotool search --name "^Ветлис$" | head -1)
            # "i" sits at 312,120 with its size 30 x 21 in the window.
            xdotool mousemove --window "$window" 327 130 click 1
            sleep 1
        fi
        import -window root '"$output"'
        kill $app' _ "$@"
}

shoot docs/demo.png yes build/app/vetlis --emulate
echo "docs/demo.png written"
