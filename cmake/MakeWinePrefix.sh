#!/bin/sh
# Makes the wine prefix the tests share ($WINEPREFIX) as a Windows PC would
# be: a sans face in its Fonts folder, wine's own Tahoma, the face of Windows'
# dialogs (without one the windows fall back to a serif face no Windows user
# sees); and no menu builder, which would make the Start-menu entries the
# installer test makes into menu entries of the user running the tests.
# Only the regular Tahoma: wine's tahomabd.ttf says it is bold, but its outlines
# are the regular face's, bold only in its bitmaps of 9 to 16 pixels, so every
# larger bold text came out thin and spaced out. Without it the system makes
# the bold from the regular outlines, as it does for any face without a bold.
# It ends once the wine server it started has: a desktop the server had started
# here, without a display, would be the desktop of the first tests too.
# Usage: MakeWinePrefix.sh WINEBOOT WINE WINESERVER SANS.TTF
set -eu
wineboot=$1 wine=$2 wineserver=$3
shift 3
"$wineboot" --init
"$wine" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f > /dev/null
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
# Only the faces given: a prefix made before keeps none it should no longer have.
find "$fonts" -maxdepth 1 -type f -delete
cp "$@" "$fonts/"
"$wineserver" -w
