#!/bin/sh
# The Windows package as a player gets it: the zip unpacked into an empty
# folder, and both programs started from there under Wine with nothing but
# what the zip holds beside them, so a DLL left out fails here. The game
# prints its usage (--help, exit 0). The launcher, with a synthetic copy put
# into "Game Files" beside it, plays it (--play): it finds the installed
# copy and starts the game program beside it (here with --help), exit 0.
# Usage: wine-package.sh <wine> <zip> <make_game_copy.exe> <folder>
set -eu
wine="$1" zip="$2" maker="$3" dir="$4"
fail() { echo "wine-package: $*"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
[ -f "$zip" ] || fail "$zip is missing (the windows_zip target writes it)"
unzip -q "$zip" -d "$dir" || fail "$zip could not be unpacked"
pkg="$dir/$(basename "$zip" .zip)"
for file in zantorra.exe ZantorraVornax.exe README.txt licenses/libraries.txt; do
  [ -f "$pkg/$file" ] || fail "the package has no $file"
done
# Windows looks for a DLL in the current folder too: the programs start in
# their own, as from a double click, and never in a folder of the build.
cd "$pkg"

# A program that does not start shows Wine's loader errors (the DLL that
# could not be found) on a second run.
run() {  # run <log> <program> <arguments>...
  log="$1"
  shift
  code=0
  "$wine" "$@" >"$log" 2>&1 || code=$?
  if [ "$code" -ne 0 ]; then
    cat "$log"
    WINEDEBUG=err+module "$wine" "$@" 2>&1 | grep -i 'err:module' | head -n 5 || true
    fail "$(basename "$1") $2 ended with $code"
  fi
}

run "$dir/help.log" "$pkg/zantorra.exe" --help
grep -q '^Flags, each given as --name=value:' "$dir/help.log" || { cat "$dir/help.log"; fail "zantorra.exe --help printed no usage"; }
grep -q -- '--game_data_root' "$dir/help.log" || fail "zantorra.exe --help does not list --game_data_root"

"$wine" "$maker" "$pkg/Game Files" >"$dir/copy.log" 2>&1 || { cat "$dir/copy.log"; fail "the synthetic copy could not be written"; }
[ -f "$pkg/Game Files/default.xex" ] || fail "the synthetic copy has no default.xex"
run "$dir/play.log" "$pkg/ZantorraVornax.exe" --play --help
echo "wine-package: zantorra.exe --help printed its usage; ZantorraVornax.exe --play started the game; exit 0"
