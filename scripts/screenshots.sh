#!/usr/bin/env bash
# Regenerates the screenshots in docs/ under Xvfb with the openbox window
# manager, so that windows carry the title bars and stacking people see:
#   docs/main-window.png  the window at start
#   docs/help-window.png  the help window open beside the main window
#   docs/demo.png         demo mode on a 93C46 after a successful "i", its port
#                         list open on the emulated programmer
#   docs/open-dialog-ru.png  the file dialog behind "Выбрать", in Russian
#   docs/port-busy.png    "i" on COM1 while a vetlis-cli holds it (waiting for a
#                         programmer there; this one needs a COM1 device)
#   docs/buffer-read.png  the buffer window after a read of the emulated 24C256
#   docs/buffer-compare.png  the same after three edits and a compare, its
#                         differences listed
#   docs/production.png   the production window on three emulated programmers,
#                         one writing, one done, one failed, and beside it
#                         vetlis-cli produce in a terminal on three more that
#                         behave the same
#   docs/production-fields.png  the production window set up with fields
#   docs/production-16-1366x768.png, docs/production-16-1920x1080.png
#                         the production window on 16 emulated programmers,
#                         running, on each of the two screens
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default >/dev/null

# session SCREEN SCRIPT: runs SCRIPT (bash) in a fresh X server with openbox.
session() {
    local screen=$1 script=$2
    xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
        set -euo pipefail
        openbox >/dev/null 2>&1 & wm=$!
        # The window manager is up once it has announced itself on the root window.
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1
        done
        sleep 0.3
        wait_window() { # wait_window TITLE: prints the window id once it is mapped
            for _ in $(seq 100); do
                local id; id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
                [[ -n "$id" ]] && { echo "$id"; return; }
                sleep 0.1
            done
            echo "no window $1" >&2; return 1
        }
        '"$script"'
        kill $wm 2>/dev/null || true'
}

session 640x400 '
    build/app/vetlis & app=$!
    main=$(wait_window "Ветлис"); sleep 0.7
    import -window root docs/main-window.png
    kill $app'
echo "docs/main-window.png written"

session 1120x560 '
    build/app/vetlis & app=$!
    main=$(wait_window "Ветлис")
    xdotool windowmove --sync "$main" 30 150; sleep 0.3
    # "?" sits at 357,120 with its size 30 x 21 in the window.
    xdotool mousemove --window "$main" 372 130 click 1
    help=$(wait_window "Справка")
    xdotool windowmove --sync "$help" 470 40; sleep 0.3
    # Back in the main window: the help stays beside it, not above it.
    xdotool mousemove --window "$main" 200 100 click 1; sleep 0.7
    import -window root docs/help-window.png
    kill $app'
echo "docs/help-window.png written"

session 640x400 '
    build/app/vetlis --emulate=93:46 & app=$!
    main=$(wait_window "Ветлис"); sleep 0.5
    # "i" sits at 312,120 with its size 30 x 21 in the window; Enter closes its box.
    xdotool mousemove --window "$main" 327 130 click 1; sleep 1
    xdotool key Return; sleep 0.3
    # The port list, at 32,176 with its size 73 x 21, opened on "COM1 (эмулятор)".
    xdotool mousemove --window "$main" 68 186 click 1; sleep 0.7
    import -window root docs/demo.png
    kill $app'
echo "docs/demo.png written"

session 800x600 '
    build/app/vetlis --emulate & app=$!
    main=$(wait_window "Ветлис"); sleep 0.5
    # "Выбрать" sits at 312,48 with its size 75 x 21 in the window.
    xdotool mousemove --window "$main" 349 58 click 1; sleep 1.5
    import -window root docs/open-dialog-ru.png
    kill $app'
echo "docs/open-dialog-ru.png written"

session 640x400 '
    build/app/vetlis & app=$!
    main=$(wait_window "Ветлис"); sleep 0.5
    # The other program holds the port for about two seconds without a programmer.
    build/cli/vetlis-cli --port COM1 identify >/dev/null 2>&1 & sleep 0.3
    xdotool mousemove --window "$main" 327 130 click 1; sleep 1
    import -window root docs/port-busy.png
    kill $app'
echo "docs/port-busy.png written"

# The buffer window on the emulated 24C256, its settings in a folder of its own.
session 1100x720 '
    export XDG_CONFIG_HOME=$(mktemp -d)
    build/app/vetlis --buffer --emulate=24:256 & app=$!
    buffer=$(wait_window "без имени — Ветлис — буфер")
    xdotool windowmove --sync "$buffer" 20 20; sleep 0.5
    xdotool key ctrl+r; sleep 1.5
    import -window root docs/buffer-read.png
    # Two bytes at 0x1A4 and one at 0x3F0E typed in hex, a serial number in the
    # text column at 0x2000, then the compare.
    xdotool key ctrl+g; sleep 0.5; xdotool type 1a4; xdotool key Return; sleep 0.3
    xdotool type 0000
    xdotool key ctrl+g; sleep 0.5; xdotool type 3f0e; xdotool key Return; sleep 0.3
    xdotool type 5a
    xdotool key ctrl+g; sleep 0.5; xdotool type 2000; xdotool key Return; sleep 0.3
    xdotool key Tab; xdotool type "SN 4711"
    xdotool key ctrl+k; sleep 1.5
    import -window root docs/buffer-compare.png
    kill $app'
echo "docs/buffer-read.png and docs/buffer-compare.png written"

# Six emulated 24C16 programmers, three for the window and three for the
# terminal, alike by pairs: a slow one still writing, one whose chip passed,
# one whose chip fails its verify. None takes its chip out, so each stays as it
# ended until the picture is taken.
session 1920x760 '
    work=$(mktemp -d /tmp/bench.XXXX)
    head -c 2048 /dev/zero | tr "\0" "\132" > "$work/image.bin"
    emus=()
    for side in w t; do
        build/emulator/vetlis-emu --size 16 --paced --page-time 150 --serial 00:1c:a5:01 --link "$work/${side}1" >/dev/null & emus+=($!)
        build/emulator/vetlis-emu --size 16 --paced --serial 00:1c:a5:02 --link "$work/${side}2" >/dev/null & emus+=($!)
        build/emulator/vetlis-emu --size 16 --paced --serial 00:1c:a5:03 --weak-chip 1 --link "$work/${side}3" >/dev/null & emus+=($!)
    done
    for _ in $(seq 50); do [[ -e "$work/t3" && -e "$work/w3" ]] && break; sleep 0.1; done
    mkdir -p "$work/config/vetlis"
    cat > "$work/config/vetlis/vetlis.conf" <<CONF
[production]
ports\\1\\port=$work/w1
ports\\2\\port=$work/w2
ports\\3\\port=$work/w3
ports\\size=3
family=0
size=4
image=$work/image.bin
format=binary
numbered=true
serialAddress=16
serialWidth=4
firstSerial=1001
counterFile=$work/window.counter
logFile=$work/window.csv
CONF
    XDG_CONFIG_HOME="$work/config" build/app/vetlis --production & app=$!
    win=$(wait_window "Ветлис — производство")
    xdotool windowsize --sync "$win" 1180 720; xdotool windowmove --sync "$win" 0 0
    xterm -geometry 104x44+1190+0 -fa Monospace -fs 9 -T "vetlis-cli produce" -e bash -c "
        build/cli/vetlis-cli --family 24 --size 16 produce $work/image.bin \
            --port $work/t1 --port $work/t2 --port $work/t3 \
            --serial 0x10:4:2001 --counter $work/terminal.counter --log $work/terminal.csv; sleep 60" & term=$!
    sleep 0.5
    xdotool windowactivate --sync "$win" key space
    sleep 6
    import -window root docs/production.png
    kill $app $term "${emus[@]}" 2>/dev/null || true
    rm -rf "$work"'
echo "docs/production.png written"

# docs/production-fields.png: the window on a 1366x768 screen, set up from its
# command line with a binary number, the same number as decimal text and a
# CRC-16 over the header, running 16 emulated programmers (paced like the wire).
session 1366x768 '
    work=$(mktemp -d)
    head -c 2048 /dev/zero | tr "\0" "\132" > "$work/image.bin"
    XDG_CONFIG_HOME="$work/config" build/app/vetlis --production --emulate=24:16 --programmers 16 \
        "$work/image.bin" --format bin --serial 0x10:4:5000 --serial 0x20:9:5000:dec \
        --checksum 0x3e:crc16:0x00-0x3d:be --counter "$work/fields.counter" --log "$work/fields.csv" & app=$!
    win=$(wait_window "Ветлис — производство"); sleep 0.7
    xdotool windowactivate --sync "$win" key space
    sleep 8
    import -window root docs/production-fields.png
    kill $app 2>/dev/null || true
    rm -rf "$work"'
echo "docs/production-fields.png written"

# The production window as it opens on two common screens, 16 emulated
# programmers running, set up as README's shortcut does.
for screen in 1366x768 1920x1080; do
    session $screen '
        work=$(mktemp -d)
        head -c 2048 /dev/zero | tr "\0" "\132" > "$work/img.bin"
        XDG_CONFIG_HOME="$work/config" build/app/vetlis --production --emulate=24:16 --programmers 16 \
            "$work/img.bin" --format bin --serial 0x10:4:1000 --counter "$work/L.counter" --log "$work/L.csv" & app=$!
        win=$(wait_window "Ветлис — производство"); sleep 0.7
        xdotool windowactivate --sync "$win" key space
        sleep 8
        import -window root docs/production-16-'$screen'.png
        kill $app 2>/dev/null || true
        rm -rf "$work"'
    echo "docs/production-16-$screen.png written"
done
