#!/bin/sh
# The Windows game program under Wine in its window on the virtual display
# this script is started in (wine-display.sh), drawing through Wine's
# OpenGL: two rounds on the synthetic copy with Return pressed every 8
# frames, on the frame step clock, one with Return bound to button A (the
# notes are hit), one with it bound to X (none is), each capturing frame
# 242 of the song at a quarter of the console's size each way (320 x 180),
# as the windowed rounds of the Linux tests take it. Passes when the game
# ends with 0 both times, each frame was taken during the song, and
# song_frame_check finds the city and the bursts of the hits.
# Usage: wine-game-frame.sh <wine> <make_game_copy.exe> <zantorra.exe> <song_frame_check.exe> <folder>
set -eu
wine="$1" maker="$2" game="$3" check="$4" dir="$5"
fail() { echo "wine-game-frame: $*"; exit 1; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# The frame: after the song's first six hits, between two of them.
frame=242 divisor=4
rm -rf "$dir"
mkdir -p "$dir"
"$wine" "$maker" "$dir/copy" >"$dir/copy.log" 2>&1 || { cat "$dir/copy.log"; fail "no game copy"; }
printf 'every 8 from 12 to 1800 Return\n' >"$dir/round.keys"

# round <name> <key bindings...>: the round, its frame in <name>.png.
round() {
  name="$1"
  shift
  capture="$(windows_path "$dir/$name.png")"
  [ -n "$capture" ] || fail "no Windows path for $dir/$name.png"
  code=0
  "$wine" "$game" --fullscreen=false --mnk_mode=true "$@" --input_script="$dir/round.keys" \
    --capture_frame="$frame" --capture_path="$capture" --quit_after_frames="$((frame + 1))" \
    --frame_step_ms=16.6666667 --anisotropic_override=0 --audio_device=null \
    --draw_resolution_divisor="$divisor" --game_data_root="$dir/copy" >"$dir/$name.log" 2>&1 || code=$?
  log="$(tr -d '\r' <"$dir/$name.log")"
  show() { printf '%s\n' "$log" | tail -n 40; }
  [ "$code" -eq 0 ] || { show; fail "$name: the game ended with $code"; }
  # In the song: its screen up before the capture, its results not yet.
  line() { printf '%s\n' "$log" | grep -nF "$1" | head -n 1 | cut -d: -f1; }
  song="$(line 'entering screen Ingame\Hud.lua')"
  taken="$(line "capture: frame $frame written")"
  results="$(line 'entering screen Ingame\LevelComplete.lua')"
  [ -n "$taken" ] || { show; fail "$name: frame $frame was not captured"; }
  { [ -n "$song" ] && [ "$song" -lt "$taken" ]; } || { show; fail "$name: frame $frame was taken before the song"; }
  [ -z "$results" ] || [ "$taken" -lt "$results" ] || { show; fail "$name: frame $frame was taken after the song"; }
}
round hit --keybind_a=Return
round missed --keybind_x=Return --keybind_a=F12
"$wine" "$check" "$(windows_path "$dir/hit.png")" "$(windows_path "$dir/missed.png")" \
  "$((1280 / divisor))" "$((720 / divisor))" || fail "the song's frame does not show the city and the bursts"
echo "wine-game-frame: frame $frame of the song shows the city and the bursts of the hit notes"
