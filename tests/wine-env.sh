# Environment for running the Windows build under Wine, shared by
# tests/wine-run, the end-to-end tests and scripts. Source it:
#
#   . tests/wine-env.sh && fnclean_wine_start
#
# FNCLEAN_WINEPREFIX chooses the prefix (default: <repo>/build/wineprefix).
# fnclean_wine_start creates the prefix on first use (once, even when several
# callers start at the same time) and starts the Wine server detached, so
# that the first program's helpers do not keep the caller's pipes open.
# FNCLEAN_WINE is the loader to call ("$FNCLEAN_WINE" prog.exe) and
# FNCLEAN_WINE_32BIT tells whether 32-bit programs can run on this machine.
# fnclean_wine_stop ends the server and every program in the prefix.

FNCLEAN_REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${FNCLEAN_WINEPREFIX:-$FNCLEAN_REPO/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# A UTF-8 locale, or non-ASCII file names and arguments are garbled.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export HOME="$FNCLEAN_REPO/build/winehome"
# No Mono or Gecko installers, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY

# The Wine loader. Debian's "wine" starts the 32-bit loader whenever it is
# installed, but a kernel without 32-bit program support cannot execute it;
# the 64-bit loader then does everything but 32-bit Windows programs.
fnclean_pick_wine() {
  if [ -n "${FNCLEAN_WINE:-}" ]; then
    return 0
  fi
  local wine32=/usr/lib/wine/wine
  if [ ! -x "$wine32" ] || "$wine32" --version >/dev/null 2>&1; then
    FNCLEAN_WINE=wine
    FNCLEAN_WINE_32BIT=yes
  else
    FNCLEAN_WINE="$(command -v wine64 || echo /usr/lib/wine/wine64)"
    FNCLEAN_WINE_32BIT=no
  fi
  export FNCLEAN_WINE FNCLEAN_WINE_32BIT
}
fnclean_pick_wine

# True when FILE is a 32-bit x86 Windows program.
fnclean_is_pe32() {
  local file="$1" offset machine
  [ -f "$file" ] || return 1
  offset=$(od -An -t u4 -j 60 -N 4 "$file" 2>/dev/null | tr -d ' ') || return 1
  [ -n "$offset" ] || return 1
  machine=$(od -An -t x2 -j $((offset + 4)) -N 2 "$file" 2>/dev/null | tr -d ' ')
  [ "$machine" = "014c" ]
}

fnclean_wine_start() {
  mkdir -p "$HOME" "$(dirname "$WINEPREFIX")" || return 1
  local ready="$WINEPREFIX/.fnclean-ready"
  if [ ! -e "$ready" ]; then
    (
      flock -x 9 || exit 1
      if [ ! -e "$ready" ]; then
        "$FNCLEAN_WINE" wineboot -i </dev/null >/dev/null 2>&1 && wineserver -w || exit 1
        touch "$ready"
      fi
    ) 9>"$WINEPREFIX.lock" || return 1
  fi
  # Start the server detached, and Wine's services with one program: started
  # by a caller that reads a program's output to its end, they would hold the
  # caller's pipes open. Both are quick when they already run.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  "$FNCLEAN_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
  return 0
}

fnclean_wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
