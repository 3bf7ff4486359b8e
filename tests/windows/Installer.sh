#!/bin/sh
# Makes the installer from the build folder, installs it silently under wine
# into a scratch folder, looks at what it installed, runs the installed
# vetlis-cli.exe, uninstalls silently and looks again.
# Usage: Installer.sh CPACK WINE BUILD-FOLDER VERSION
set -u
cpack=$1 wine=$2 build=$3 version=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/package" > "$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; fail "cpack failed"; }
setup="$scratch/package/vetlis-$version-win64.exe"
[ -f "$setup" ] || fail "no $setup made"
echo "installer: $(basename "$setup"), $(du -k "$setup" | cut -f1) KiB"

# What wine's menu builder would make of the Start-menu entries, in the menus
# of the user running the tests: nothing may appear there.
user_menus() {
    find "$HOME/.local/share/applications" "$HOME/.config/menus" 2> /dev/null | sort
}
menus_before=$(user_menus)

install="$scratch/Ветлис"
# /D takes the folder as the last argument, unquoted, as Windows writes it.
"$wine" "$setup" /S "/D=Z:$(echo "$install" | tr / '\\')" || fail "the installer exited with $?"

installed="vetlis.exe vetlis-cli.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libpq.dll libstdc++-6.dll
           libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll
           imageformats/qico.dll examples/example.hex Uninstall.exe"
for file in $installed; do
    [ -f "$install/$file" ] || fail "$file was not installed"
done
[ ! -e "$install/Qt6Test.dll" ] || fail "the tests' Qt6Test.dll was installed"
menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Ветлис*.lnk' | sort)
echo "Start menu:"
echo "$menu"
echo "$menu" | grep -q '/Ветлис\.lnk$' || fail "no Start-menu entry \"Ветлис\""
echo "$menu" | grep -q '/Ветлис — производство\.lnk$' || fail "no Start-menu entry \"Ветлис — производство\""
echo "$menu" | grep -q '/Ветлис — буфер\.lnk$' || fail "no Start-menu entry \"Ветлис — буфер\""

shown=$("$wine" "$install/vetlis-cli.exe" --version 2>&1) || fail "the installed vetlis-cli.exe --version exited with $?"
echo "vetlis-cli.exe --version: $shown"
echo "$shown" | grep -qF "$version" || fail "the installed vetlis-cli.exe does not tell its version $version"

# The uninstaller copies itself away and returns at once; the files go after,
# one by one, so the wait is for the last of them.
"$wine" "$install/Uninstall.exe" /S || fail "the uninstaller exited with $?"
tries=0
menu_left() { find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Ветлис*.lnk'; }
while [ -n "$(find "$install" -type f 2> /dev/null)$(menu_left)" ] && [ $tries -lt 120 ]; do
    sleep 0.5
    tries=$((tries + 1))
done
left=$(find "$install" -type f 2> /dev/null)
[ -z "$left" ] || fail "left after uninstalling: $left"
[ -z "$(menu_left)" ] || fail "Start-menu entries left after uninstalling"
# Wine's menu builder runs a while after the entries are made, and what it
# makes stays after the uninstall.
sleep 2
[ "$(user_menus)" = "$menus_before" ] || fail "menu entries made for the user: $(user_menus)"
echo "PASS"
