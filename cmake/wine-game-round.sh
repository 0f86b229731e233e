#!/bin/sh
# The Windows game program under Wine, headless, on a synthetic game copy
# that the Windows tool writes, through a player's round on the frame step
# clock: the scripted keyboard (Return, bound to button A) takes it from the
# title through the song list into the song, hits its notes, and the results
# lead back to the title. Then a round with autoplay, whose keys only move
# through the menus. Each ends with exit code 0 and "closed" as its log's
# last line (the lines end in CR LF on Windows).
# On the frame step clock the song's position, and with it each press's
# judging, follows from the frame number alone: the first round scores what
# the same presses score on Linux (110 on the overall view; each press
# takes its note as soon as it enters the press window, 400-500 ms early, so
# a song that fell behind or ran ahead of the frames scores otherwise). Its
# new best is kept in the local leaderboards and its progress in the
# profile, both in the game's folder in the user's Documents; the autoplay
# round keeps no score and gives the track its top grade.
# Usage: wine-game-round.sh <wine> <make_game_copy.exe> <zantorra.exe> <folder>
set -eu
wine="$1" maker="$2" game="$3" dir="$4"
rm -rf "$dir"
mkdir -p "$dir"
"$wine" "$maker" "$dir/copy" >"$dir/copy.log" 2>&1 || { cat "$dir/copy.log"; exit 1; }

# The game's own folder: Documents\zantorra, as the game finds Documents.
documents="$("$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal 2>/dev/null |
  tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')"
[ -n "$documents" ] || { echo "wine-game-round: the Documents folder is not known"; exit 1; }
user_data="$("$wine" winepath -u "$documents" 2>/dev/null | tr -d '\r')/zantorra"
case "$(realpath -m "$user_data")" in
  "$(realpath -m "$WINEPREFIX")"/*) ;;
  *) echo "wine-game-round: Documents lies outside the test prefix ($user_data); nothing is run there"; exit 1 ;;
esac

log=""
fail() { { echo "wine-game-round: $*"; [ -z "$log" ] || tail -n 40 "$log"; } >&2; exit 1; }
# play <name> <frames> <flag>...: one headless run, its output in <name>.log.
play() {
  name="$1" frames="$2"
  shift 2
  log="$dir/$name.log"
  rm -rf "$user_data"
  code=0
  "$wine" "$game" --headless=true --headless_frames="$frames" --audio_device=null --frame_step_ms=16.6666667 \
    --mnk_mode=true --game_data_root="$dir/copy" "$@" >"$log" 2>&1 || code=$?
  tr -d '\r' <"$log" >"$log.txt" && mv "$log.txt" "$log"
  [ "$code" -eq 0 ] || fail "$name: the game ended with $code"
  last="$(grep -v '^\s*$' "$log" | tail -n 1)"
  case "$last" in *"] closed") ;; *) fail "$name: the log's last line is not \"closed\": $last" ;; esac
  ! grep -q '\[script\] error in\|\[critical\]' "$log" || fail "$name: the log has an error"
  # Once the null device stops waiting for the audio engine, the song's
  # position no longer follows the stepped frames.
  ! grep -q 'the null device had no frame from the engine' "$log" ||
    fail "$name: the null device stopped waiting for the audio engine"
  # Title, song list, song, results and the title again, in this order.
  screens="$(sed -n 's/.*\[ui\] entering screen \([^ ]*\).*/\1/p' "$log" | tr '\n' ' ')"
  case "$screens" in
    *screens/title.lua*screens/song_select.lua*'Ingame\GetReady.lua'*'Ingame\Hud.lua'*'Ingame\LevelComplete.lua'*screens/title.lua*) ;;
    *) fail "$name: the screens came as: $screens" ;;
  esac
}
# The profile's progress block (one file of 564 bytes); its path on stdout.
progress() {
  files="$(find "$user_data/profile_settings" -type f -name 63E83FFF.bin 2>/dev/null)"
  [ "$(printf '%s\n' "$files" | grep -c .)" -eq 1 ] || fail "$1: not one progress file: $files"
  [ "$(wc -c <"$files")" -eq 564 ] || fail "$1: the progress file is not of 564 bytes"
  printf '%s\n' "$files"
}
# One byte of a file, as a signed number.
byte() { od -An -t d1 -j "$2" -N 1 "$1" | tr -d ' '; }

# The overall view every score is written to.
view=249
printf 'every 8 from 12 to 1800 Return\n' >"$dir/round.keys"
play round 1300 --keybind_a=Return --input_script="$dir/round.keys"
best="$(sed -n "s/.*\[leaderboards\] view $view: new best \([-0-9]*\) for .*/\1/p" "$log" | head -n 1)"
[ -n "$best" ] || fail "round: no new best for view $view"
[ "$best" -eq 110 ] || fail "round: the song scored $best where the same presses score 110 on Linux"
[ -f "$user_data/leaderboards.txt" ] || fail "round: no leaderboards.txt in $user_data"
grep -q "^$view [0-9A-Fa-f]\{16\} [1-9]" "$user_data/leaderboards.txt" ||
  fail "round: leaderboards.txt has no row of view $view: $(cat "$user_data/leaderboards.txt")"
file="$(progress round)"
[ "$(byte "$file" 0)" -eq 1 ] || fail "round: the progress block is not valid"
[ "$(byte "$file" 20)" -ne -1 ] || fail "round: the track has no grade"
cp "$user_data/leaderboards.txt" "$file" "$dir/"

# Autoplay: the keys (Return, bound to X) only move through the menus.
play autoplay 1300 --keybind_x=Return --keybind_a=F12 --autoplay=true --input_script="$dir/round.keys"
grep -q '\[leaderboards\] score not saved: Autoplay was used in this song' "$log" || fail "autoplay: a score was kept"
! grep -q "^[0-9]* [0-9A-Fa-f]\{16\} " "$user_data/leaderboards.txt" 2>/dev/null || fail "autoplay: leaderboards.txt has a row"
[ "$(byte "$(progress autoplay)" 20)" -eq 8 ] || fail "autoplay: the track's grade is not the top one"
echo "wine-game-round: both rounds went from the title through the song and back; scores and progress kept"
