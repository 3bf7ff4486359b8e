#!/bin/sh
# vetlis-cli.exe produce under wine on two emulated programmers in its own
# process, with a number by its step, a decimal text number, records from a
# list and a checksum: every chip taken out carries its own fields and a right
# checksum, the log their bytes, and a run with another list is refused.
# Usage: CliProducesFields.sh WINE VETLIS-CLI.EXE
set -u
wine=$1 cli=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir chips
head -c 256 /dev/urandom > image.bin
printf '"KEY-A"\r\n"KEY-B"\r\n"KEY-C"\r\n"KEY-D"\r\n"KEY-E"\r\n' > keys.txt

failed=0
fail() { echo "FAIL: $*"; failed=1; }

fields="--serial 0x10:2:100:be --step 5 --serial 0x20:6:1:dec --records 0x30:keys.txt --checksum 0x3f:sum8:0x10-0x3e"
# shellcheck disable=SC2086
"$wine" "$cli" --emulate=24:02 --programmers 2 --take-out chips produce image.bin --count 4 $fields \
    --counter counter.txt --log log.csv > out.txt 2>&1
status=$?
cat out.txt
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"

count=0
for chip in chips/chip-*.bin; do
    [ -e "$chip" ] || continue
    count=$((count + 1))
    # The bytes 0x10..0x3f as decimal numbers, one a line.
    bytes=$(od -An -v -tu1 -j16 -N48 "$chip" | tr -s ' ' '\n' | sed '/^$/d')
    sum=$(echo "$bytes" | awk '{ s += $1 } END { print s % 256 }')
    [ "$sum" -eq 0 ] || fail "$chip: the bytes 0x10-0x3f sum to $sum, not 0"
    number=$(echo "$bytes" | awk 'NR == 1 { h = $1 } NR == 2 { print h * 256 + $1 }')
    place=$(( (number - 100) / 5 ))
    text=$(dd if="$chip" bs=1 skip=32 count=6 2>/dev/null)
    expected=$(printf '%06d' $((1 + place)))
    [ "$text" = "$expected" ] || fail "$chip: number $number with text $text, not $expected"
    key=$(dd if="$chip" bs=1 skip=48 count=5 2>/dev/null)
    letter=$(printf "\\$(printf '%03o' $((65 + place)))")
    [ "$key" = "KEY-$letter" ] || fail "$chip: number $number with record $key, not KEY-$letter"
    grep -q ",$number,ok,.*0010=" log.csv || fail "$chip: number $number is not in the log with its bytes"
done
[ "$count" -eq 4 ] || fail "$count chips taken out, not 4"

# The counter keeps the list: another one on it is refused (exit 4).
printf '"KEY-X"\r\n"KEY-B"\r\n"KEY-C"\r\n"KEY-D"\r\n"KEY-E"\r\n' > keys.txt
# shellcheck disable=SC2086
"$wine" "$cli" --emulate=24:02 --take-out chips produce image.bin --count 1 $fields \
    --counter counter.txt > out.txt 2>&1
status=$?
cat out.txt
[ "$status" -eq 4 ] || fail "another list: exit status $status, expected 4"
grep -q "was used with the list of 5 records" out.txt || fail "another list is not named"

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
