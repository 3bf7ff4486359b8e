#!/usr/bin/env bash
# The developers' loop: how long the build takes after a one-line change in
# one .cpp of a folder, on two cores at -j2 (target: 5 s for link/). The file
# is touched, not edited: ninja rebuilds the same either way and the tree stays
# clean. Each figure is the median of the runs; other load on the machine shows
# in every figure, so the load average is printed with them.
# Usage: bench/rebuild-time.sh [--runs N] [--build DIR] [FOLDER/FILE.cpp...]
#        (default: 5 runs in build/, one file each of link/, chip/, production/)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
build=build
files=()
while (($#)); do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --build) build="$2"; shift 2 ;;
        *) files+=("$1"); shift ;;
    esac
done
((${#files[@]})) || files=(link/SerialProgrammer.cpp chip/ReadChip.cpp production/ProgrammerStation.cpp)

[[ -f $build/build.ninja ]] || { echo "rebuild-time.sh: no build in $build (scripts/setup.sh default)" >&2; exit 1; }
cmake --build "$build" -j 3 >/dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

linker=default
grep -q -- -fuse-ld=lld "$build/build.ninja" && linker=lld
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); linker: $linker"
printf '%-36s %8s %8s %s\n' file median_s programs runs_s
for file in "${files[@]}"; do
    [[ -f $file ]] || { echo "rebuild-time.sh: no $file" >&2; exit 1; }
    touch "$file"
    programs=$(ninja -C "$build" -n | grep -c 'Linking CXX executable' || true)
    cmake --build "$build" -j 3 >/dev/null
    times=()
    for ((run = 0; run < runs; ++run)); do
        touch "$file"
        start=$(date +%s.%N)
        taskset -c 0,1 cmake --build "$build" -j 2 >/dev/null
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%-36s %8.2f %8s %s\n' "$file" "$(printf '%s\n' "${times[@]}" | median)" "$programs" "${times[*]}"
done
