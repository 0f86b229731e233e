#!/bin/sh
# Runs a command of the Windows tests on a virtual display of its own
# (xvfb-run), in a Wine session of its own.
#
# Wine's programs of one prefix share one session (one wineserver), and the
# session's desktop takes its display driver from the first program that
# started it: begun by a program with no display (a headless test), it has
# the null driver, and every window made in it later fails ("Couldn't
# create window", no Direct3D device), whatever that program's DISPLAY.
# Waiting for the shared prefix's session to end is not enough, since any
# other entry may start the next one first. So the command gets a prefix
# that no other entry uses, made from the ready one (WINEPREFIX, which the
# windows_wine_prefix fixture made): its system folder linked (nothing
# writes there once the prefix is made, and Wine's update of the folder is
# turned off in the copy), the registry and the rest copied, and the user
# folders empty, as a new prefix has them. Its session starts on this
# display and ends with the command; a program of it still running then is
# ended.
# Usage: wine-display.sh <wine> <folder> <command> [args...]
#   The command runs with WINEPREFIX=<folder>/wineprefix and DISPLAY set.
set -eu
wine="$1" dir="$2"
shift 2
fail() { echo "wine-display: $*" >&2; exit 1; }
ready="${WINEPREFIX:?the ready Wine prefix}"
[ -f "$ready/.zt-ready" ] || fail "$ready is not a ready Wine prefix (the windows_wine_prefix entry makes it)"
command -v xvfb-run >/dev/null || fail "xvfb-run is not installed"
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || fail "no wineserver beside $wine"
own="$dir/wineprefix"

# A session left by an earlier run of this entry is ended before its
# prefix is replaced.
if [ -d "$own" ]; then WINEPREFIX="$own" "$wineserver" -k 2>/dev/null || true; fi
rm -rf "$own"
mkdir -p "$own/drive_c"
for entry in "$ready"/* "$ready"/.[!.]*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  case "${entry##*/}" in
    drive_c) ;;
    *) cp -a "$entry" "$own/" ;;
  esac
done
for entry in "$ready"/drive_c/*; do
  case "${entry##*/}" in
    windows) ;;
    users)
      # The folders a new prefix has (the user folders and AppData's first
      # level), empty: what is in them is other entries' user data, which
      # they may be writing and removing meanwhile.
      (cd "$entry/.." && find users -maxdepth 3 -path 'users/*/Temp/*' -prune -o -type d \
        -exec mkdir -p "$own/drive_c/{}" \; 2>/dev/null) || true ;;
    *) cp -a "$entry" "$own/drive_c/" ;;
  esac
done
mkdir -p "$own/drive_c/windows"
for entry in "$ready"/drive_c/windows/*; do
  case "${entry##*/}" in
    system32 | syswow64 | winsxs) cp -al "$entry" "$own/drive_c/windows/" ;;
    temp) mkdir -p "$own/drive_c/windows/temp" ;;
    *) cp -a "$entry" "$own/drive_c/windows/" ;;
  esac
done
# Wine would otherwise rewrite the linked files in place after an update of
# Wine itself.
echo disable >"$own/.update-timestamp"

export WINEPREFIX="$own"
# Wine's OpenGL is Mesa's, drawn in software on the virtual display.
export LIBGL_ALWAYS_SOFTWARE=1
code=0
# The display's cookie in the entry's own folder: without one xvfb-run
# makes a folder under /tmp and fails the run when it cannot remove it.
xvfb-run -a -f "$dir/Xauthority" -s "-screen 0 1280x1024x24" "$@" || code=$?
"$wineserver" -k 2>/dev/null || true
exit "$code"
