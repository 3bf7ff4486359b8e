#!/usr/bin/env bash
# The Windows build's windows under wine, as the tests' prefix shows them (wine's
# Tahoma, the sans face of Windows' dialogs), under Xvfb with openbox:
#   docs/windows-main-window.png  vetlis.exe --emulate at start
#   docs/windows-production.png   vetlis.exe --production on three emulated
#                                 programmers, a few seconds after Пуск (the
#                                 whole screen, without a window manager)
# Needs the windows-app build (scripts/setup.sh windows-app).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build-windows-app/bin
[[ -x $bin/vetlis.exe ]] || { echo "no $bin/vetlis.exe: run scripts/setup.sh windows-app" >&2; exit 1; }

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" XDG_CONFIG_HOME=$scratch/config
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
cmake/MakeWinePrefix.sh wineboot wine /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf
cp examples/example.hex "$scratch/"

SCRATCH=$scratch BIN=$bin DOCS=$PWD/docs xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    set -euo pipefail
    openbox >/dev/null 2>&1 & wm=$!
    sleep 1
    shot() { # shot TITLE FILE: the window with its frame
        local id frame
        id=$(timeout 60 xdotool search --sync --name "^$1\$" | head -n 1)
        frame=$(xwininfo -id "$id" -children | awk "/Parent window id/ {print \$4}")
        import -window "$frame" "$2"
    }
    wine "$BIN/vetlis.exe" --emulate & p=$!
    timeout 60 xdotool search --sync --name "^Ветлис\$" > /dev/null; sleep 3
    shot "Ветлис" "$DOCS/windows-main-window.png"
    kill $p; wait $p 2>/dev/null || true
    # Under openbox wine leaves the maximised window partly unpainted; the
    # station PC shows the production window alone on its screen anyway.
    kill $wm
    wine "$BIN/vetlis.exe" --production --emulate=24:16 --programmers 3 "$SCRATCH/example.hex" \
        --serial 0x10:4:1000 --counter "$SCRATCH/counter" --log "$SCRATCH/log.csv" & p=$!
    id=$(timeout 60 xdotool search --sync --name "^Ветлис — производство\$" | head -n 1); sleep 3
    xdotool key --window "$id" space; sleep 5
    import -window root "$DOCS/windows-production.png"
    xdotool key --window "$id" space; sleep 3
    kill $p; wait $p 2>/dev/null || true
'
