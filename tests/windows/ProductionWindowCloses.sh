#!/bin/sh
# vetlis.exe's production window under wine on the programmers OPTIONS name,
# driven as a person drives it: Пуск (space), chips passed, Стоп (space), then
# the window closed with Alt+F4. The program must end once its window has
# gone: no thread the line used may hold its exit. The image is image.bin, of
# 2 KiB, in the folder the test runs in.
# Usage: ProductionWindowCloses.sh WINE VETLIS.EXE OPTIONS...
set -u
wine=$1 program=$2
shift 2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
head -c 2048 /dev/urandom > image.bin

# The files named with their drive, as a person's are: a name with a colon is
# looked at for a database's, on the thread that opens the line.
"$wine" "$program" --production "Z:$scratch/image.bin" --format bin --log "Z:$scratch/log.csv" \
    --serial 0x10:4:1000 --counter "Z:$scratch/counter.txt" "$@" &
pid=$!
fail() {
    echo "FAIL: $*"
    kill "$pid" 2> /dev/null
    exit 1
}
# The chips the log says passed so far (none before the log is made).
passed() {
    n=$(grep -c ',ok,' log.csv 2> /dev/null)
    echo "${n:-0}"
}
# within SECONDS WHY COMMAND...: waits for the command to succeed, and fails
# saying WHY when it has not within that time.
within() {
    limit=$(($1 * 10)) why=$2
    shift 2
    tries=0
    until "$@"; do
        [ $tries -ge $limit ] && fail "$why"
        sleep 0.1
        tries=$((tries + 1))
    done
}
at_least_passed() { [ "$(passed)" -ge "$1" ]; }
ended() { ! kill -0 "$pid" 2> /dev/null; }

window=$(timeout 60 xdotool search --sync --name "^Ветлис — производство\$" | head -n 1)
[ -n "$window" ] || fail "no production window within a minute"
sleep 1
xdotool windowfocus --sync "$window" key space
within 60 "not 3 chips passed within a minute of Пуск" at_least_passed 3
xdotool windowfocus --sync "$window" key space
# Stopped, the line starts no chip; it has ended once the log stays as it is
# for two seconds.
count=$(passed) quiet=0 tries=0
while [ $quiet -lt 20 ]; do
    [ $tries -ge 300 ] && fail "the line still passed chips 30 s after Стоп"
    sleep 0.1
    tries=$((tries + 1))
    now=$(passed)
    if [ "$now" -eq "$count" ]; then quiet=$((quiet + 1)); else count=$now quiet=0; fi
done
xdotool windowfocus --sync "$window" key alt+F4
echo "closed after $count chips passed"
within 30 "vetlis.exe had not ended 30 s after its window was closed" ended
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "vetlis.exe ended with status $status"
echo "PASS"
