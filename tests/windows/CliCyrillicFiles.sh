#!/bin/sh
# vetlis-cli.exe under wine with every file it takes named in Cyrillic letters,
# in a Cyrillic folder, against emulated programmers in its own process: write,
# compare, read, dump and convert, and produce with its counter, log and the
# folder the chips taken out go to. Each file must be found, or made, under
# its own name, and nothing else may appear beside it.
# Usage: CliCyrillicFiles.sh WINE VETLIS-CLI.EXE IMAGE.HEX
set -u
wine=$1 cli=$2 image=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
folder="$scratch/Прошивки"
mkdir "$folder" "$folder/Снятые"
cp "$image" "$folder/прошивка.hex"
cd "$folder" || exit 1

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
# run EXPECTED-STATUS ARGUMENTS...: the output is shown and the status checked.
run() {
    expected=$1
    shift
    "$wine" "$cli" "$@" > "$scratch/out.txt" 2>&1
    status=$?
    echo "--- vetlis-cli $* -> $status"
    cat "$scratch/out.txt"
    [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}
# A folder seen from wine: its own files by name, nothing else.
expect_files() {
    folder_shown=$1
    shift
    shown=$(cd "$folder_shown" && ls -A | LC_ALL=C sort | tr '\n' ' ')
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
    [ "$shown" = "$expected" ] || fail "$folder_shown holds \"$shown\", not \"$expected\""
}

run 0 --emulate=24:64 write --verify прошивка.hex
# Each run has an emulated chip of its own, blank: compare reads the file and
# finds the chip differs (2), where a file it cannot open ends with 4.
run 2 --emulate=24:64 compare прошивка.hex
run 0 --emulate=24:64 read --yes чтение.bin
[ "$(wc -c < чтение.bin 2> /dev/null)" = 8192 ] || fail "чтение.bin does not hold the 8192 bytes read"
run 0 dump прошивка.hex
grep -q '^0000' "$scratch/out.txt" || fail "dump showed no bytes of прошивка.hex"
run 0 convert --yes прошивка.hex копия.bin
run 0 --format bin dump копия.bin
# The log and the counter are made, found again and locked at their names.
for count in 2 4; do
    run 0 --emulate=24:16 --programmers 2 --take-out Снятые produce прошивка.hex --count 2 \
        --serial 0x10:4:1000 --counter счётчик.txt --log журнал.csv
done
[ "$(cat счётчик.txt 2> /dev/null)" = 1004 ] || fail "счётчик.txt holds \"$(cat счётчик.txt 2> /dev/null)\", not 1004"
[ "$(grep -c ',ok,' журнал.csv 2> /dev/null)" = 4 ] || fail "журнал.csv does not record the 4 chips passed"
[ "$(ls Снятые | grep -c '^chip-.*\.bin$')" -ge 4 ] || fail "the chips taken out are not in Снятые"
expect_files "$folder" журнал.csv копия.bin прошивка.hex Снятые счётчик.txt чтение.bin
expect_files "$scratch" out.txt Прошивки

[ $failed -eq 0 ] && echo "PASS"
exit $failed
