#!/bin/sh
# vetlis-cli.exe in a console window of wine's, on the display it is given,
# as a person at a Windows PC runs it: what the console then shows is
# read back from its screen (CONSOLE-SCREEN.EXE). Russian text reads as
# Russian, the progress lines end as they were drawn with no escape sequence
# left on the screen, the production board is redrawn in place rather than
# scrolled, and the console's code page is as it was before; the same text
# through a pipe is the UTF-8 it always was.
# The server is stopped before and after, so that the console's window opens on
# a desktop this test started on its own display; ctest runs this test alone.
# Usage: CliConsole.sh WINE WINESERVER VETLIS-CLI.EXE CONSOLE-SCREEN.EXE IMAGE.HEX
set -u
wine=$1 wineserver=$2 cli=$3 screen=$4 image=$5

scratch=$(mktemp -d)
stop_server() {
    "$wineserver" -k 2> /dev/null
    "$wineserver" -w 2> /dev/null
}
finish() {
    stop_server
    rm -rf "$scratch"
}
trap finish EXIT
stop_server
cd "$scratch" || exit 1
cp "$image" image.hex

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

missing='Порт COM7 не найден: такого устройства в системе нет.'
hint="vetlis-cli: 'vetlis-cli ports' lists the ports this system has"
# One console for the whole session, as a person's: the code page asked
# before and after, the screen read last.
timeout 120 "$wine" start /wait cmd /c "chcp & $cli --port COM7 identify & \
$cli --emulate --size 24C64 write --verify image.hex & \
$cli --emulate=24:16 --programmers 3 produce image.hex --count 4 & \
chcp & $screen screen.txt" > /dev/null 2>&1
echo "--- the console's screen"
cat screen.txt || fail "the console's screen was not read"

grep -qxF "$missing" screen.txt || fail "the missing port's text is not shown as \"$missing\""
grep -q '^writing   \[#*\] 2000/2000 bytes 100%' screen.txt || fail "no finished writing line"
grep -q '^verifying \[#*\] 2000/2000 bytes 100%' screen.txt || fail "no finished verifying line"
grep -qE "$(printf '\033')|\[K|\[[0-9]+A" screen.txt && fail "escape sequences are printed on the screen"
for port in emulated-1 emulated-2 emulated-3; do
    rows=$(grep -c "^$port  passed" screen.txt)
    [ "$rows" = 1 ] || fail "the board's row of $port is on the screen $rows times, not once"
done
pages=$(grep -c '^Active code page: ' screen.txt)
[ "$pages" = 2 ] && [ "$(grep '^Active code page: ' screen.txt | sort -u | wc -l)" = 1 ] \
    || fail "the console's code page is not the one it had before"

echo "--- through a pipe"
"$wine" "$cli" --port COM7 identify > piped.txt 2>&1
cat piped.txt
printf '%s\r\n%s\r\n' "$missing" "$hint" | cmp - piped.txt || fail "the text through a pipe is not the UTF-8 it was"

[ $failed -eq 0 ] && echo "PASS"
exit $failed
