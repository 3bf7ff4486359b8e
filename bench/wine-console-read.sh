#!/usr/bin/env bash
# A paced 64 KiB read (24C512) into a file with its progress line drawn on a
# console, as a person runs it: on Linux vetlis-cli in a terminal (a
# pseudo-terminal of script(1)), on Windows vetlis-cli.exe in wine's console
# window (Xvfb) on COM1, the Linux vetlis-emu behind both, paced like the
# wire. Prints each run's time, the medians and wine's against Linux's. Each
# time is the whole program's, its start included: under wine from one step of
# the console's shell to the next, and vetlis-cli.exe --version there is
# printed beside it for the start alone.
# Needs the default build (vetlis-cli, vetlis-emu) and the windows-app build.
# Usage: bench/wine-console-read.sh [RUNS]   (3)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
cli=$PWD/build/cli/vetlis-cli
emulator=$PWD/build/emulator/vetlis-emu
cli_exe=$PWD/build-windows-app/bin/vetlis-cli.exe
for program in "$cli" "$emulator" "$cli_exe"; do
    [[ -x $program ]] || { echo "no $program: build the default and windows-app presets" >&2; exit 1; }
done

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
emulator_pid=
trap 'wineserver -k 2>/dev/null || true; [[ -n $emulator_pid ]] && kill $emulator_pid 2>/dev/null; rm -rf "$scratch"' EXIT

"$emulator" --family 24 --size 512 --paced > "$scratch/emulator.out" 2>/dev/null & emulator_pid=$!
for _ in $(seq 100); do [[ -s $scratch/emulator.out ]] && break; sleep 0.05; done
terminal=$(head -n 1 "$scratch/emulator.out")

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
linux=()
for run in $(seq "$runs"); do
    start=$(date +%s.%N)
    script -qec "$cli --port $terminal --size 24C512 read --yes $scratch/linux.bin" /dev/null > /dev/null
    linux+=("$(echo "$(date +%s.%N) - $start" | bc)")
    echo "linux run $run: ${linux[-1]} s"
done
[[ $(stat -c %s "$scratch/linux.bin") == 65536 ]] || { echo "the Linux read did not give 64 KiB" >&2; exit 1; }

# Wine's console needs its own display; wine reads its ports when its server starts.
cmake/MakeWinePrefix.sh wineboot wine /usr/share/wine/fonts/tahoma.ttf > /dev/null 2>&1
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$terminal" /f > /dev/null
wineserver -k; wineserver -w
cd "$scratch"
# Wine's shell gives its time to the minute only: each step leaves a mark file,
# timed here as it appears.
line="type nul>mark0 & $cli_exe --version>nul & type nul>mark1"
for run in $(seq "$runs"); do
    line="$line & $cli_exe --port COM1 --size 24C512 read --yes wine.bin & type nul>mark$((run + 1))"
done
xvfb-run -a -s "-screen 0 1280x1024x24" timeout 600 wine start /wait cmd /c "$line" > /dev/null 2>&1 &
console=$!
stamps=()
for mark in $(seq 0 $((runs + 1))); do
    until [[ -e mark$mark ]]; do
        kill -0 $console 2>/dev/null || { echo "wine's console ended before mark $mark" >&2; exit 1; }
        sleep 0.01
    done
    stamps+=("$(date +%s.%N)")
done
wait $console || true
[[ $(stat -c %s wine.bin) == 65536 ]] || { echo "the read under wine did not give 64 KiB" >&2; exit 1; }
cmp -s wine.bin linux.bin || { echo "the two reads differ" >&2; exit 1; }
echo "vetlis-cli.exe --version in wine's console: $(echo "${stamps[1]} - ${stamps[0]}" | bc) s"
wine_times=()
for run in $(seq "$runs"); do
    wine_times+=("$(echo "${stamps[run + 1]} - ${stamps[run]}" | bc)")
    echo "wine run $run: ${wine_times[-1]} s"
done

linux_median=$(printf '%s\n' "${linux[@]}" | median)
wine_median=$(printf '%s\n' "${wine_times[@]}" | median)
echo "median: Linux $linux_median s, wine $wine_median s"
echo "wine / Linux: $(echo "scale=3; $wine_median / $linux_median" | bc)"
