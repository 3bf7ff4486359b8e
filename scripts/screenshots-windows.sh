#!/usr/bin/env bash
# The Windows build's windows under wine, as the tests' prefix shows them (wine's
# Tahoma, the sans face of Windows' dialogs), under Xvfb with openbox on a
# 1366 x 768 screen, in a wine prefix of the script's own:
#   docs/windows-main-window.png  vetlis.exe --emulate at start
#   docs/windows-production.png   vetlis.exe --production on three programmers
#                                 paced like the wire on COM1..COM3 (the Linux
#                                 vetlis-emu behind wine's ports), a few
#                                 seconds after Пуск: one still writing, one
#                                 done, and one whose programmer went away
#                                 and is looked for again
# Needs the windows-app build and the Linux vetlis-emu (scripts/setup.sh windows-app).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build-windows-app/bin
emulator=$PWD/build/emulator/vetlis-emu
[[ -x $bin/vetlis.exe ]] || { echo "no $bin/vetlis.exe: run scripts/setup.sh windows-app" >&2; exit 1; }
[[ -x $emulator ]] || { echo "no $emulator: run scripts/setup.sh windows-app" >&2; exit 1; }

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" XDG_CONFIG_HOME=$scratch/config
emulators=()
trap 'wineserver -k 2>/dev/null || true; kill "${emulators[@]}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
cp examples/example.hex "$scratch/"

# The first writes slowly, so that it is still at work when the picture is taken.
for i in 1 2 3; do
    page=5
    [[ $i == 1 ]] && page=150
    "$emulator" --family 24 --size 16 --paced --page-time $page --serial "00:1c:a5:0$i" \
        > "$scratch/emulator$i.out" 2>/dev/null &
    emulators+=($!)
done
for i in 1 2 3; do
    for _ in $(seq 100); do [[ -s $scratch/emulator$i.out ]] && break; sleep 0.05; done
done

export SCRATCH=$scratch BIN=$bin DOCS=$PWD/docs LOST=${emulators[2]}
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    set -euo pipefail
    cmake/MakeWinePrefix.sh wineboot wine /usr/share/wine/fonts/tahoma.ttf
    openbox >/dev/null 2>&1 &
    # The window manager is up once it has announced itself on the root window.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1
    done
    shot() { # shot TITLE FILE: the window with its frame
        local id frame
        id=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
        frame=$(xwininfo -id "$id" -children | awk "/Parent window id/ {print \$4}")
        import -window "$frame" "$2"
    }
    wine "$BIN/vetlis.exe" --emulate & p=$!
    timeout 60 xdotool search --sync --onlyvisible --name "^Ветлис\$" > /dev/null; sleep 3
    shot "Ветлис" "$DOCS/windows-main-window.png"
    kill $p; wait $p 2>/dev/null || true

    # Wine reads its ports when its server starts.
    for i in 1 2 3; do
        wine reg add "HKLM\\Software\\Wine\\Ports" /v COM$i /d "$(head -n 1 "$SCRATCH/emulator$i.out")" /f > /dev/null
    done
    wineserver -k; wineserver -w
    wine "$BIN/vetlis.exe" --production "$SCRATCH/example.hex" --port COM1 --port COM2 --port COM3 \
        --family 24 --size 16 --serial 0x10:4:1000 --counter "$SCRATCH/counter" --log "$SCRATCH/log.csv" & p=$!
    id=$(timeout 60 xdotool search --sync --onlyvisible --name "^Ветлис — производство\$" | head -n 1); sleep 3
    xdotool key --window "$id" space; sleep 3
    kill "$LOST"; sleep 4
    import -window root "$DOCS/windows-production.png"
    xdotool key --window "$id" space; sleep 3
    kill $p; wait $p 2>/dev/null || true
'
echo "docs/windows-main-window.png and docs/windows-production.png written"
