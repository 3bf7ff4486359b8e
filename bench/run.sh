#!/usr/bin/env bash
# Every benchmark of the tool, ending in one table of figure, target and
# verdict: vetlis-cli against the emulated programmer (bench_link) and the
# image files (bench_files), every chip family beside the minimal client
# (bench_families), the window's read (bench_window), vetlis-cli's start
# beside a minimal C program (bench_startup) and the buffer window's hex
# view (bench_buffer), the production window's CPU beside vetlis-cli produce
# on 16 paced programmers (bench_production_window); then the same client
# and tool behind a modelled USB adapter's latency timer (bench_usb), which has
# no target, and write --verify sending only what differs beside the full
# write (bench_rewrite, REWRITE_RUNS times, about two minutes and a half
# each). Takes about fifteen minutes plus about four for bench_usb;
# measure on a quiet machine, the load average is printed with the figures.
# Usage: bench/run.sh [--runs N] [--rate-runs N]   (passed on to bench_link)
# FAMILY_RUNS (3): paired runs of each chip family beside the minimal client
# and of the window's read.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
# Build output goes to stderr: stdout is the report.
[[ -f $build/build.ninja ]] || cmake --preset default >&2
cmake --build --preset default -j 2 --target vetlis-cli vetlis-emu bench_link bench_files \
    bench_families bench_window bench_buffer bench_usb bench_rewrite bench_startup bench_minimal_start \
    bench_qt_start bench_production_window >&2

# Stop-and-wait timings hang on how fast a sleeping process wakes: any other
# load on the machine shows in every figure.
load=$(cut -d' ' -f1 /proc/loadavg)
if awk -v load="$load" 'BEGIN { exit !(load > 0.5) }'; then
    echo "bench/run.sh: load average $load; the figures will be worse than on a quiet machine" >&2
fi

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

echo "## Machine"
echo
echo "- processors: $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "- kernel: $(uname -sr); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "- build: $build ($(grep -m1 CMAKE_BUILD_TYPE: $build/CMakeCache.txt | cut -d= -f2))"
echo

echo "## vetlis-cli against vetlis-emu" >&2
link_report=$("$build/bench/bench_link" --cli "$build/cli/vetlis-cli" --emu "$build/emulator/vetlis-emu" \
    --summary "$summary" "$@")
# Its items 1 to 3, then the files as item 4, then its item 5.
echo "${link_report%%### 5.*}"

echo "### 4. Files (bench_files)"
echo
echo "## image files" >&2
if files=$("$build/bench/bench_files"); then
    echo '```'
    echo "$files"
    echo '```'
    # The four whole operations; the indented rows are their parts.
    echo "$files" | awk '/^(load|save) / {
        ms = $NF; $NF = ""; sub(/ +$/, "")
        printf "| 4 | file %s, 64 KiB | %.3f ms | ≤ 5 ms | %s |\n", $0, ms, (ms <= 5 ? "met" : "missed")
    }' >>"$summary"
else
    echo "bench_files failed; no figures."
    echo "| 4 | files, 64 KiB | no figures: bench_files failed | ≤ 5 ms | not measured |" >>"$summary"
fi
echo
echo "### 5.${link_report#*### 5.}"
echo

tools=(--cli "$build/cli/vetlis-cli" --emu "$build/emulator/vetlis-emu" --summary "$summary" \
       --runs "${FAMILY_RUNS:-3}")
echo "## every chip family beside the minimal client" >&2
if ! "$build/bench/bench_families" "${tools[@]}"; then
    echo "bench_families failed; no figures."
    echo "| 6 | chip families beside the minimal client | no figures: bench_families failed | | not measured |" \
        >>"$summary"
fi
echo "## the window's read" >&2
if ! "$build/bench/bench_window" "${tools[@]}"; then
    echo "bench_window failed; no figures."
    echo "| 7 | window read | no figures: bench_window failed | | not measured |" >>"$summary"
fi
echo "## vetlis-cli's start" >&2
echo "### 8. Start-up (bench_startup)"
echo
if startup=$("$build/bench/bench_startup" --cli "$build/cli/vetlis-cli" --minimal "$build/bench/bench_minimal_start" \
        --qt "$build/bench/bench_qt_start"); then
    echo '```'
    echo "$startup"
    echo '```'
    echo "$startup" | awk '/^ratio:/ {
        printf "| 8 | vetlis-cli --version beside a minimal C program | %.2f x | ≤ 3 x | %s |\n", $2, ($2 <= 3 ? "met" : "missed")
    }' >>"$summary"
else
    echo "bench_startup failed; no figures."
    echo "| 8 | vetlis-cli start | no figures: bench_startup failed | ≤ 3 x | not measured |" >>"$summary"
fi
echo "## the buffer window's hex view" >&2
if ! "$build/bench/bench_buffer" --summary "$summary"; then
    echo "bench_buffer failed; no figures."
    echo "| 9 | buffer window's hex view | no figures: bench_buffer failed | ≤ 16 ms | not measured |" >>"$summary"
fi
echo "## the production window beside vetlis-cli produce" >&2
if window=$("$build/bench/bench_production_window" --cli "$build/cli/vetlis-cli" --emu "$build/emulator/vetlis-emu"); then
    echo "### 10. ${window#\#\# }"
    echo "$window" | awk '/^window \/ command line/ {
        ratio = $0; sub(/.*chip: /, "", ratio); sub(/ x.*/, "", ratio)
        printf "| 10 | production window CPU per chip beside vetlis-cli produce | %s x | ≤ 2 x | %s |\n", ratio, $NF
    }' >>"$summary"
else
    echo "bench_production_window failed; no figures."
    echo "| 10 | production window beside vetlis-cli produce | no figures: bench_production_window failed | ≤ 2 x | not measured |" \
        >>"$summary"
fi
echo
echo "## USB adapter latency" >&2
"$build/bench/bench_usb" --cli "$build/cli/vetlis-cli" --emu "$build/emulator/vetlis-emu" ||
    echo "bench_usb failed; no figures."
echo
echo "## rewriting a chip: only what differs against every page" >&2
"$build/bench/bench_rewrite" --cli "$build/cli/vetlis-cli" --emu "$build/emulator/vetlis-emu" \
    --runs "${REWRITE_RUNS:-1}" || echo "bench_rewrite failed or missed a target."
echo

echo "## Summary"
echo
echo "| # | benchmark | measured | target | result |"
echo "|---|---|---|---|---|"
sort -s -t'|' -k2,2n "$summary"
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
