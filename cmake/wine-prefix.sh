#!/bin/sh
# Makes the Wine prefix the Windows tests run in, once per build folder.
# A faulting test program ends with its exception code instead of waiting
# in Wine's debugger.
# Usage: wine-prefix.sh <wine program> <prefix folder>
set -eu
wine="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine links the user's Documents, Desktop and the like to the home folder
# of whoever runs the tests: the programs under test would write their user
# data there (and a test's clean-up would remove it). Each becomes a folder
# of the prefix's own.
keep_user_folders_inside() {
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
      rm -f "$link"
      mkdir -p "$link"
    fi
  done
}
if [ -f "$WINEPREFIX/.zt-ready" ]; then
  keep_user_folders_inside
  exit 0
fi
"$wine" wineboot --init
"$wine" reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Auto /t REG_SZ /d 0 /f
"$wine" reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Debugger /t REG_SZ /d "" /f
wineserver_dir="$(dirname "$wine")"
if [ -x "$wineserver_dir/wineserver" ]; then "$wineserver_dir/wineserver" -w; fi
keep_user_folders_inside
touch "$WINEPREFIX/.zt-ready"
