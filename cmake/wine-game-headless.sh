#!/bin/sh
# The Windows game program under Wine, headless: the Windows tool writes a
# synthetic game copy, the game loads it, reaches the title and closes at
# the end of its frames, with exit code 0 and "closed" as its log's last
# line (the lines end in CR LF on Windows).
# Usage: wine-game-headless.sh <wine> <make_game_copy.exe> <zantorra.exe> <folder>
set -eu
wine="$1" maker="$2" game="$3" dir="$4"
rm -rf "$dir"
mkdir -p "$dir"
"$wine" "$maker" "$dir/copy" >"$dir/copy.log" 2>&1 || { cat "$dir/copy.log"; exit 1; }
code=0
"$wine" "$game" --headless=true --headless_frames=300 --audio_device=null --frame_step_ms=16.6666667 \
  --game_data_root="$dir/copy" >"$dir/game.log" 2>&1 || code=$?
last="$(tr -d '\r' <"$dir/game.log" | grep -v '^\s*$' | tail -n 1)"
fail() { echo "wine-game-headless: $*"; tail -n 40 "$dir/game.log"; exit 1; }
[ "$code" -eq 0 ] || fail "the game ended with $code"
case "$last" in *"] closed") ;; *) fail "the log's last line is not \"closed\": $last" ;; esac
grep -q 'entering screen screens/title.lua' "$dir/game.log" || fail "the title was not reached"
echo "wine-game-headless: title reached, closed, exit 0"
