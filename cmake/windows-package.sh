#!/bin/sh
# Writes the Windows package: one zip holding a folder with both programs,
# every DLL they load that Windows does not have, the licence texts of the
# libraries they carry and the players' read-me (with Windows line ends).
#
# The DLLs are found by following the programs' imports: a DLL beside the
# programs in the build goes in (and its own imports are followed); one of
# Windows' own stays out; any other stops the package with its name, so a
# new library is never left out unnoticed.
# Usage: windows-package.sh <objdump> <bin folder> <libraries' prefix> <read-me> <zip>
set -eu
objdump="$1" bin="$2" prefix="$3" readme="$4" zip="$5"
name="$(basename "$zip" .zip)"
fail() { echo "windows-package: $*" >&2; exit 1; }

# The DLLs every supported Windows has, by the name the programs import
# (compared in lower case). api-ms-win-* sets are Windows' own too.
windows_dlls=" advapi32.dll bcrypt.dll cfgmgr32.dll comctl32.dll comdlg32.dll crypt32.dll d3d11.dll
  d3dcompiler_47.dll dbghelp.dll dinput8.dll dwmapi.dll dxgi.dll gdi32.dll hid.dll imm32.dll kernel32.dll
  msvcrt.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
  uuid.dll version.dll winmm.dll ws2_32.dll xinput1_4.dll"
windows_dlls=" $(echo $windows_dlls) "

work="$(dirname "$zip")/.package"
rm -rf "$work"
stage="$work/$name"
mkdir -p "$stage/licenses"
trap 'rm -rf "$work"' EXIT

for program in zantorra.exe ZantorraVornax.exe; do
  [ -f "$bin/$program" ] || fail "$bin/$program is missing (build the windows preset first)"
  cp "$bin/$program" "$stage/"
done

# The imports, followed breadth-first through the DLLs taken.
queue="zantorra.exe ZantorraVornax.exe"
while [ -n "$queue" ]; do
  set -- $queue
  file="$1"
  shift
  queue="$*"
  imports="$("$objdump" -p "$stage/$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')"
  for dll in $imports; do
    lower="$(printf '%s' "$dll" | tr 'A-Z' 'a-z')"
    # Names are compared as Windows does, without regard to case.
    [ -n "$(find "$stage" -maxdepth 1 -type f -iname "$dll")" ] && continue
    found="$(find "$bin" -maxdepth 1 -type f -iname "$dll" | head -n 1)"
    if [ -n "$found" ]; then
      cp "$found" "$stage/"
      queue="$queue $(basename "$found")"
    else
      case "$lower" in api-ms-win-*) continue ;; esac
      case "$windows_dlls" in *" $lower "*) continue ;; esac
      fail "$file needs $dll, which is neither beside it in $bin nor one of Windows' own DLLs"
    fi
  done
done

# Licences: those the libraries' prefix keeps from their source packages,
# then those of what the compiler and the build add from installed packages:
# the compiler's runtimes (libgcc, libstdc++), mingw-w64's C runtime and
# threads, fmt and spdlog.
[ -d "$prefix/licenses" ] || fail "$prefix/licenses is missing (scripts/windows-deps writes it)"
cp -R "$prefix/licenses/." "$stage/licenses/"
package_licence() {  # package_licence <folder> <Debian package>
  file="/usr/share/doc/$2/copyright"
  [ -f "$file" ] || fail "$file is missing (scripts/install-deps installs $2)"
  mkdir -p "$stage/licenses/$1"
  cp "$file" "$stage/licenses/$1/copyright"
}
package_licence gcc-runtime gcc-mingw-w64-base
package_licence mingw-w64-runtime mingw-w64-x86-64-dev
package_licence fmt libfmt-dev
package_licence spdlog libspdlog-dev
version() { dpkg-query -W -f '${Version}' "$1" 2>/dev/null || echo unknown; }
{
  echo "The libraries in zantorra.exe and ZantorraVornax.exe, from Debian's packages,"
  echo "with their licences in the folder of the same name."
  echo
  # The prefix's list: "<library> <source package> <version>".
  while read -r lib source ver; do
    case "$lib" in
      ffmpeg) how="DLLs: avcodec-59.dll, avutil-57.dll" ;;
      soundtouch) how="DLL: libSoundTouch.dll" ;;
      *) how="linked into the programs" ;;
    esac
    printf '%-18s %-14s %-26s %s\n' "$lib" "$source" "$ver" "$how"
  done <"$prefix/libraries.txt"
  printf '%-18s %-14s %-26s %s\n' zlib zlib "$(version libz-mingw-w64-dev)" "linked into the programs"
  printf '%-18s %-14s %-26s %s\n' fmt fmtlib "$(version libfmt-dev)" "linked into the programs"
  printf '%-18s %-14s %-26s %s\n' spdlog spdlog "$(version libspdlog-dev)" "linked into the programs"
  printf '%-18s %-14s %-26s %s\n' gcc-runtime gcc-mingw-w64 "$(version gcc-mingw-w64-base)" \
    "libgcc and libstdc++, linked into the programs"
  printf '%-18s %-14s %-26s %s\n' mingw-w64-runtime mingw-w64 "$(version mingw-w64-x86-64-dev)" \
    "the C runtime's start-up and winpthreads, linked into the programs"
} | sed 's/$/\r/' >"$stage/licenses/libraries.txt"

sed 's/\r*$/\r/' "$readme" >"$stage/README.txt"

# Written beside the old zip, then moved over it: a failed run leaves no
# half-written package.
rm -f "$work/$name.zip"
(cd "$work" && zip -q -r -X "$name.zip" "$name")
mv "$work/$name.zip" "$zip"
echo "windows-package: $zip ($(find "$stage" -maxdepth 1 -name '*.dll' | wc -l) DLLs)"
