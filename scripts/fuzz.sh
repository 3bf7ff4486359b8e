#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs every *_fuzz
# executable for a bounded time each; prints executions and time per target.
# Fails when a target finds a crash, a leak or a sanitizer report.
# Usage: scripts/fuzz.sh [seconds per target]   (default: 60)
#
# For a target <stem>_fuzz:
#   seeds       tests/fuzz/corpus/<stem>/, else tests/fuzz/corpus/<first word of stem>/
#   dictionary  tests/fuzz/<stem>.dict, when present
#   new inputs  tests/fuzz/corpus-run/<stem>/ (not in git)
#   findings    build-fuzz/fuzz-artifacts/<stem>/, log in build-fuzz/fuzz-logs/<stem>.log
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "usage: $0 [seconds]" >&2; exit 64; }

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

build=build-fuzz
mapfile -t targets < <(find "$build" -type f -name '*_fuzz' -perm -u+x | sort)
if ((${#targets[@]} == 0)); then
    echo "fuzz: no *_fuzz targets were built" >&2
    exit 1
fi

failed=0
for target in "${targets[@]}"; do
    name=$(basename "$target")
    stem=${name%_fuzz}
    seeds=tests/fuzz/corpus/$stem
    [[ -d "$seeds" ]] || seeds=tests/fuzz/corpus/${stem%%_*}
    work=tests/fuzz/corpus-run/$stem
    artifacts=$build/fuzz-artifacts/$stem
    log=$build/fuzz-logs/$stem.log
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"

    args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/")
    [[ -f "tests/fuzz/$stem.dict" ]] && args+=(-dict="tests/fuzz/$stem.dict")
    corpora=("$work")
    [[ -d "$seeds" ]] && corpora+=("$seeds")

    echo "fuzz: $name for $seconds s ..."
    start=$(date +%s.%N)
    status=0
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
        "$target" "${args[@]}" "${corpora[@]}" >"$log" 2>&1 || status=$?
    elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
    corpus=$(find "$work" -type f | wc -l)
    if ((status != 0)) || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|broken promise' "$log"; then
        echo "fuzz: $name FAILED (exit $status); findings in $artifacts/, log $log:" >&2
        grep -E 'ERROR|runtime error|SUMMARY|broken promise|Test unit written' "$log" | head -n 20 >&2 || true
        failed=1
    else
        printf 'fuzz: %s: %s executions in %s s (%s per second), peak RSS %s MB, corpus %s inputs, no findings\n' \
            "$name" "${runs:-?}" "$elapsed" "${rate:-?}" "${rss:-?}" "$corpus"
    fi
done
exit "$failed"
