#!/bin/sh
# Starts a Windows program under wine on the display it is given, waits
# for its window by the exact title, checks the size of its inside (SIZE as
# WIDTHxHEIGHT; "-" for any) and closes it. A window of a given size must be
# fixed at it: wine tells the window manager its smallest and largest size are
# that one, and offers neither resizing nor maximising. Fails when no such
# window opens within a minute or the program ends first.
# Usage: WindowOpens.sh WINE TITLE SIZE PROGRAM [OPTIONS]
set -u
wine=$1 title=$2 size=$3
shift 3

"$wine" "$@" &
program=$!
window=$(timeout 60 xdotool search --sync --name "^$title\$" | head -n 1)
if [ -z "$window" ]; then
    echo "FAIL: no window titled \"$title\" within a minute"
    kill "$program" 2> /dev/null
    exit 1
fi
if ! kill -0 "$program" 2> /dev/null; then
    echo "FAIL: the program ended with its window"
    exit 1
fi
# Wine's X window is the inside of the Windows one; the frame is drawn apart.
shown=$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
echo "window \"$(xdotool getwindowname "$window")\", inside $shown"
hints=$(xprop -id "$window" WM_NORMAL_HINTS _MOTIF_WM_HINTS)
echo "$hints"
kill "$program"
wait "$program" 2> /dev/null
if [ "$size" != - ]; then
    if [ "$shown" != "$size" ]; then
        echo "FAIL: the inside is $shown, not $size"
        exit 1
    fi
    by=$(echo "$size" | sed 's/x/ by /')
    for bound in minimum maximum; do
        if ! echo "$hints" | grep -qF "program specified $bound size: $by"; then
            echo "FAIL: the window manager is not told the $bound size is $by"
            exit 1
        fi
    done
    # Motif's functions, the second field: 0x2 resize, 0x10 maximise.
    functions=$(echo "$hints" | sed -n 's/^_MOTIF_WM_HINTS.* = [^,]*, \([^,]*\),.*/\1/p')
    if [ -z "$functions" ] || [ $((functions & 0x12)) -ne 0 ]; then
        echo "FAIL: the window can be resized or maximised (Motif functions ${functions:-none})"
        exit 1
    fi
fi
echo "PASS"
