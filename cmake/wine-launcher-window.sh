#!/bin/sh
# The Windows launcher in its Direct3D 11 window under Wine, on the virtual
# display this script is started in (wine-display.sh), driven by its own script:
# the synthetic game copy chosen and checked ("OK"), installed, a screenshot
# taken, and Play, which starts zantorra.exe (headless, with the arguments
# the launcher passes on) and closes the launcher. Passes when the launcher
# ends with 0, the game reaches the title and closes ("closed" its log's last
# line), and the screenshot shows the window with its tab bar.
# Usage: wine-launcher-window.sh <wine> <make_game_copy.exe> <ZantorraVornax.exe> <zantorra.exe>
#          <launcher_screenshot_check.exe> <folder>
set -eu
wine="$1" maker="$2" launcher="$3" game="$4" check="$5" dir="$6"
fail() { echo "wine-launcher-window: $*"; exit 1; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
rm -rf "$dir"
mkdir -p "$dir/launcher"
"$wine" "$maker" "$dir/copy" >"$dir/copy.log" 2>&1 || { cat "$dir/copy.log"; fail "no game copy"; }
# The launcher's folder as a release has it: both programs and their DLLs.
cp "$launcher" "$game" "$(dirname "$game")"/*.dll "$dir/launcher/"
cat >"$dir/script.txt" <<END
expect Not chosen yet
answer $(windows_path "$dir/copy/default.xex")
click Browse for the game...
expect OK
expect Ready to install the game.
click Install
expect Installed. Press Play to start the game.
screenshot $(windows_path "$dir/setup_installed.png")
click Play
END
touch "$dir/start"
code=0
ZTVX_LAUNCHER_SCRIPT="$(windows_path "$dir/script.txt")" "$wine" "$dir/launcher/ZantorraVornax.exe" \
  --headless=true --headless_frames=300 --audio_device=null --frame_step_ms=16.6666667 \
  >"$dir/launcher.log" 2>&1 || code=$?
[ "$code" -eq 0 ] || { cat "$dir/launcher.log"; fail "the launcher ended with $code"; }
[ -f "$dir/launcher/Game Files/default.xex" ] || fail "the game was not installed"
"$wine" "$check" "$(windows_path "$dir/setup_installed.png")" || fail "the screenshot does not show the launcher's window"

# The game runs on after the launcher closed; its log is in the Windows
# user's documents: the one started after this run began that names this
# folder's zantorra.exe as its program.
logs="${WINEPREFIX:?}/drive_c/users/$(id -un)/Documents/zantorra/logs"
program="$(windows_path "$dir/launcher/zantorra.exe")"
[ -n "$program" ] || fail "no Windows path for $dir/launcher/zantorra.exe"
log="" last=""
for _ in $(seq 1 240); do
  [ -n "$log" ] || log="$(find -H "$logs" -maxdepth 1 -name 'zantorra_*.log' -newer "$dir/start" \
    -exec grep -lF "$program" {} + 2>/dev/null | head -n 1)"
  if [ -n "$log" ]; then
    last="$(tr -d '\r' <"$log" | grep -v '^\s*$' | tail -n 1)"
    case "$last" in *"] closed") break ;; esac
  fi
  sleep 0.5
done
[ -n "$log" ] || fail "the game wrote no log: Play did not start it"
cp "$log" "$dir/game.log"
case "$last" in *"] closed") ;; *) tail -n 40 "$dir/game.log"; fail "the game's log's last line is not \"closed\": $last" ;; esac
grep -q 'entering screen screens/title.lua' "$dir/game.log" || fail "the game did not reach the title"
echo "wine-launcher-window: checked, installed, screenshot shows the tab bar, the game reached the title and closed"
