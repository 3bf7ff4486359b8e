#!/usr/bin/env bash
# The main job without a display: write the example image into an emulated
# programmer's chip, compare, read it back into a new file, and show that the
# bytes read back are the bytes written.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=build/cli/vetlis-cli
emu=build/emulator/vetlis-emu
example=examples/example.hex
work=$(mktemp -d)
trap 'kill "$emu_pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

"$emu" --family 24 --size 64 --link "$work/programmer" > "$work/emu.out" &
emu_pid=$!
for _ in $(seq 50); do [[ -e "$work/programmer" ]] && break; sleep 0.1; done
port=(--port "$work/programmer" --family 24 --size 64)

step() { echo; echo "\$ vetlis-cli $*"; "$cli" "${port[@]}" "$@"; }

step identify
step write "$example"
step compare "$example"
step read "$work/readback.hex"

"$cli" convert "$example" "$work/written.bin" > /dev/null
"$cli" convert --out-format bin "$work/readback.hex" "$work/readback.bin" > /dev/null
written=$(stat -c %s "$work/written.bin")
echo
if cmp -s -n "$written" "$work/written.bin" "$work/readback.bin" \
   && ! tail -c +"$((written + 1))" "$work/readback.bin" | tr -d '\377' | grep -q .; then
    echo "The image read back equals the one written: $written bytes of $example, the rest of the chip erased."
else
    echo "The image read back differs from the one written." >&2
    exit 1
fi
