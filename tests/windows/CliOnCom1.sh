#!/bin/sh
# vetlis-cli.exe under wine against the emulated programmer on COM1 (run by
# tests/windows/RunWithEmulatorsOnCom.sh, the chip a 24C02): identify, a
# write with its compare, a read back into a file, a compare that passes and
# one that finds the changed byte, a HEX file's gaps kept; the port held by a production run from its
# start to its end, a plain file refused as a port; then the emulator gone
# behind COM1.
# Usage: CliOnCom1.sh WINE VETLIS-CLI.EXE
set -u
wine=$1 cli=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

failed=0
# check EXPECTED-STATUS TEXT-IN-OUTPUT ARGUMENTS...: vetlis-cli with these
# arguments; the output is shown, and the status and the text (none: "") checked.
check() {
    expected=$1 text=$2
    shift 2
    "$wine" "$cli" "$@" > out.txt 2>&1
    status=$?
    echo "--- vetlis-cli $* -> $status"
    cat out.txt
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: exit status $status, expected $expected"
        failed=1
    fi
    if [ -n "$text" ] && ! grep -qF "$text" out.txt; then
        echo "FAIL: the output does not say \"$text\""
        failed=1
    fi
}
# run EXPECTED-STATUS TEXT-IN-OUTPUT ARGUMENTS...: the same on the 24C02 behind
# COM1, its files plain binary.
run() {
    expected=$1 text=$2
    shift 2
    check "$expected" "$text" --port COM1 --family 24 --size 02 --format bin "$@"
}

# Random bytes, 0x00 at 0x80; the changed image has 0xFF there.
head -c 128 /dev/urandom > start.bin
head -c 127 /dev/urandom > end.bin
printf '\000' > zero.bin
printf '\377' > ff.bin
cat start.bin zero.bin end.bin > image.bin
cat start.bin ff.bin end.bin > changed.bin

run 0 "00 1c a5 07" identify
run 0 "" write --verify image.bin
run 0 "" read back.bin
if ! cmp image.bin back.bin; then
    echo "FAIL: the chip read back is not the image written"
    failed=1
fi
run 0 "" compare image.bin
run 2 "0x0080" compare changed.bin

# A HEX file reaching only 0x10..0x11: with --keep-gaps the rest of the chip
# keeps the image.
printf ':02001000AA55EF\n:00000001FF\n' > patch.hex
{ head -c 16 image.bin; printf '\252\125'; tail -c +19 image.bin; } > patched.bin
check 0 "OK!" --port COM1 --family 24 --size 02 --format hex write --keep-gaps --verify patch.hex
run 0 "" read kept.bin
if ! cmp patched.bin kept.bin; then
    echo "FAIL: the chip does not hold the image with the file's two bytes"
    failed=1
fi

# A production run has the port from its start to its end, between its chips
# too: a second command is refused, naming the holder. The chip stays in the
# socket, so the run waits for it to be taken out until it is stopped.
"$wine" "$cli" --port COM1 --family 24 --size 02 --format bin produce image.bin --count 2 > produce.txt 2>&1 &
produce=$!
tries=0
while ! grep -q "take the chip out" produce.txt && [ $tries -lt 600 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
run 4 "vetlis-cli (процесс" identify
kill -INT "$produce" 2> /dev/null
tries=0
while kill -0 "$produce" 2> /dev/null && [ $tries -lt 200 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
kill -KILL "$produce" 2> /dev/null
wait "$produce" 2> /dev/null
echo "--- the production run"
cat produce.txt

# A name that can never be a programmer is refused at the start.
check 4 "не может быть программатором" --port ./image.bin --family 24 --size 02 identify

# The programmer's terminal gone, COM1 still named: what happened is said in
# Russian, the system's words after it.
kill "$VETLIS_EMULATOR_PID"
sleep 0.5
run 4 "Не могу открыть порт COM1: система не даёт работать с ним как с последовательным портом (устройство за ним пропало или не отвечает). Ответ системы: " identify

[ $failed -eq 0 ] && echo "PASS"
exit $failed
