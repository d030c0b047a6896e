# Environment for running the Windows build under Wine, shared by
# tests/wine-run, the end-to-end tests and scripts. Source it:
#
#   . tests/wine-env.sh && fnclean_wine_start
#
# FNCLEAN_WINEPREFIX chooses the prefix (default: <repo>/build/wineprefix).
# fnclean_wine_start creates the prefix on first use (once, even when several
# callers start at the same time) and starts the Wine server detached, so
# that the first program's helpers do not keep the caller's pipes open.
# FNCLEAN_WINE is the loader to call ("$FNCLEAN_WINE" prog.exe): always the
# 64-bit loader, so that 64-bit programs never go through an emulated 32-bit
# loader. FNCLEAN_WINE_32BIT tells whether 32-bit programs can run on this
# machine; they run with "$FNCLEAN_WINE32" in the prefix FNCLEAN_WINEPREFIX32
# (fnclean_use_32bit_prefix switches to it; see fnclean_emulation_register).
# fnclean_wine_stop ends the server and every program in the prefix.

FNCLEAN_REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${FNCLEAN_WINEPREFIX:-$FNCLEAN_REPO/build/wineprefix}"
# 32-bit programs get a prefix of their own: one made by the 64-bit loader
# alone lacks the 32-bit system files, and making one with the 32-bit loader
# under emulation takes minutes, which the 64-bit suite need not wait for.
export FNCLEAN_WINEPREFIX32="${FNCLEAN_WINEPREFIX32:-$FNCLEAN_REPO/build/wineprefix32}"
export WINEARCH=win64
export WINEDEBUG=-all
# A UTF-8 locale, or non-ASCII file names and arguments are garbled.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export HOME="$FNCLEAN_REPO/build/winehome"
# No Mono or Gecko installers, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY

# The Wine loaders. Debian's "wine" starts the 32-bit loader whenever it is
# installed, but a kernel without 32-bit program support cannot execute it
# (unless user-mode emulation is registered, which makes it slow); 64-bit
# programs therefore always start with the 64-bit loader.
fnclean_pick_wine() {
  FNCLEAN_WINE64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
  if [ -z "${FNCLEAN_WINE:-}" ]; then
    FNCLEAN_WINE="$FNCLEAN_WINE64"
  fi
  FNCLEAN_WINE32=/usr/lib/wine/wine
  if [ -x "$FNCLEAN_WINE32" ] && "$FNCLEAN_WINE32" --version >/dev/null 2>&1; then
    FNCLEAN_WINE_32BIT=yes
  else
    FNCLEAN_WINE_32BIT=no
  fi
  export FNCLEAN_WINE FNCLEAN_WINE64 FNCLEAN_WINE32 FNCLEAN_WINE_32BIT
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

# Makes WINEPREFIX the prefix for 32-bit programs and FNCLEAN_WINE the 32-bit
# loader, for the rest of this shell.
fnclean_use_32bit_prefix() {
  export WINEPREFIX="$FNCLEAN_WINEPREFIX32" FNCLEAN_WINE="$FNCLEAN_WINE32"
}

# The binfmt_misc entry through which the kernel runs 32-bit x86 programs
# with qemu's user-mode emulation.
FNCLEAN_BINFMT=/proc/sys/fs/binfmt_misc
FNCLEAN_BINFMT_NAME=fnclean-i386

# Lets this machine run 32-bit x86 programs (root only): mounts binfmt_misc
# when needed and registers qemu-i386-static for 32-bit ELF files, unless the
# kernel or an existing entry runs them already. Sets
# FNCLEAN_EMULATION_MADE=yes when it registered the entry (then
# fnclean_emulation_unregister removes it again). On failure prints why and
# returns 1.
fnclean_emulation_register() {
  FNCLEAN_EMULATION_MADE=no
  if "$FNCLEAN_WINE32" --version >/dev/null 2>&1; then
    fnclean_pick_wine
    return 0
  fi
  local qemu=/usr/bin/qemu-i386-static
  if [ ! -x "$qemu" ]; then
    echo "cannot run 32-bit programs: $qemu (package qemu-user-static) is missing" >&2
    return 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "cannot run 32-bit programs: registering emulation needs root" >&2
    return 1
  fi
  if [ ! -e "$FNCLEAN_BINFMT/register" ] &&
    ! mount -t binfmt_misc binfmt_misc "$FNCLEAN_BINFMT" 2>/dev/null; then
    echo "cannot run 32-bit programs: binfmt_misc cannot be mounted here" >&2
    return 1
  fi
  # The ELF header of a 32-bit x86 executable or shared object; F opens the
  # interpreter now, so that it works inside other mount namespaces too.
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  if ! printf '%s' ":$FNCLEAN_BINFMT_NAME:M::$magic:$mask:$qemu:F" \
    >"$FNCLEAN_BINFMT/register" 2>/dev/null; then
    echo "cannot run 32-bit programs: the kernel refused the binfmt_misc entry" >&2
    return 1
  fi
  FNCLEAN_EMULATION_MADE=yes
  fnclean_pick_wine
  if [ "$FNCLEAN_WINE_32BIT" != yes ]; then
    echo "cannot run 32-bit programs: the 32-bit Wine loader fails under emulation" >&2
    fnclean_emulation_unregister
    return 1
  fi
  return 0
}

# True when this machine runs 32-bit programs itself: the 32-bit loader
# starts and no binfmt_misc entry hands 32-bit x86 programs to qemu (such an
# entry is asked before the kernel's own support). Under emulation every
# start of a 32-bit program takes seconds, so only a smoke set is run there.
fnclean_32bit_native() {
  [ "$FNCLEAN_WINE_32BIT" = yes ] || return 1
  local entry
  for entry in "$FNCLEAN_BINFMT"/*; do
    case "$entry" in */register | */status) continue ;; esac
    [ -f "$entry" ] || continue
    if grep -qx enabled "$entry" 2>/dev/null &&
      grep -q '^interpreter .*qemu-i386' "$entry" 2>/dev/null; then
      return 1
    fi
  done
  return 0
}

# Removes the entry fnclean_emulation_register made, if it made one.
fnclean_emulation_unregister() {
  if [ "${FNCLEAN_EMULATION_MADE:-no}" = yes ]; then
    echo -1 >"$FNCLEAN_BINFMT/$FNCLEAN_BINFMT_NAME" 2>/dev/null || true
    FNCLEAN_EMULATION_MADE=no
    fnclean_pick_wine
  fi
}

fnclean_wine_start() {
  mkdir -p "$HOME" "$(dirname "$WINEPREFIX")" || return 1
  local ready="$WINEPREFIX/.fnclean-ready"
  if [ ! -e "$ready" ]; then
    (
      flock -x 9 || exit 1
      if [ ! -e "$ready" ]; then
        "$FNCLEAN_WINE64" wineboot -i </dev/null >/dev/null 2>&1 && wineserver -w || exit 1
        touch "$ready"
      fi
    ) 9>"$WINEPREFIX.lock" || return 1
  fi
  # Start the server detached, and Wine's services with one program: started
  # by a caller that reads a program's output to its end, they would hold the
  # caller's pipes open. Both are quick when they already run.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  "$FNCLEAN_WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
  return 0
}

fnclean_wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
