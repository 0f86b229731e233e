#!/bin/sh
# The Windows game program under Wine in its window on the virtual display
# this script is started in (wine-display.sh):
# the scripted keyboard takes it from the title into a song, and there its
# window is closed as by the close button (WM_CLOSE). The game ends as a
# close must: exit code 0 and "closed" its log's last line.
# Usage: wine-game-window-close.sh <wine> <make_game_copy.exe> <close_window.exe> <zantorra.exe> <folder>
set -eu
wine="$1" maker="$2" closer="$3" game="$4" dir="$5"
rm -rf "$dir"
mkdir -p "$dir"
"$wine" "$maker" "$dir/copy" >"$dir/copy.log" 2>&1 || { cat "$dir/copy.log"; exit 1; }
printf 'every 8 from 1 to 3000 Return\n' >"$dir/round.keys"
code=0
# The close comes once the song's screen is up; the game has 240 s for each
# step (the song is reached in well under a minute).
"$wine" "$closer" "$dir/game.log" 'entering screen Ingame\Hud.lua' 240 \
  "$game" --fullscreen=false --gfx_backend=recorder --mnk_mode=true --keybind_a=Return \
  --input_script="$dir/round.keys" --audio_device=null --game_data_root="$dir/copy" >"$dir/close.log" 2>&1 || code=$?
fail() { echo "wine-game-window-close: $*"; cat "$dir/close.log"; tail -n 40 "$dir/game.log"; exit 1; }
[ "$code" -eq 0 ] || fail "the game ended with $code"
grep -q 'WM_CLOSE posted' "$dir/close.log" || fail "no window was closed"
grep -q 'window close requested' "$dir/game.log" || fail "the game did not take the window's close"
last="$(tr -d '\r' <"$dir/game.log" | grep -v '^\s*$' | tail -n 1)"
case "$last" in *"] closed") ;; *) fail "the log's last line is not \"closed\": $last" ;; esac
echo "wine-game-window-close: closed during the song, exit 0"
