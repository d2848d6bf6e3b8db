#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine (the build's test emulator): a prefix of its own in
# the build folder, the distribution folder's DLLs and plug-ins found first, and the test environment's Qt
# settings passed under the names Wine forwards to Windows programs (WINEQT_X arrives as QT_X).
# Environment: PRECIFICACAO_WINDOWS_DIST (the distribution folder), PRECIFICACAO_WINE_TIMEOUT (seconds, 900).
set -euo pipefail
dist="${PRECIFICACAO_WINDOWS_DIST:?PRECIFICACAO_WINDOWS_DIST names the distribution folder}"
export WINEPREFIX="${WINEPREFIX:-$(dirname "$dist")/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
windows_dist="Z:${dist//\//\\}"
# A 64-bit program goes to Wine's 64-bit loader itself: Debian's wine wrapper starts the 32-bit one first
# when wine32 is installed, and a kernel without 32-bit support cannot run that.
wine=wine
if [ -x /usr/lib/wine/wine64 ] && [ "${PRECIFICACAO_WINDOWS_ARCH:-x86_64}" = x86_64 ]; then wine=/usr/lib/wine/wine64; fi
export WINEPATH="$windows_dist"
# PRECIFICACAO_WINE_PLUGIN_PATH=none: no plug-in path at all (the module must find its plug-ins beside itself).
if [ "${PRECIFICACAO_WINE_PLUGIN_PATH:-}" != none ]; then export WINEQT_PLUGIN_PATH="$windows_dist"; fi
export WINEQT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
# A Qt test program writes its log to the debugger, not to the console Wine gives it: it writes it to a file,
# shown afterwards, and its exit status is the program's.
program="$(basename "${1:-}")"
if [[ "$program" == tst_*.exe ]] && [[ " $* " != *" -o "* ]]; then
  log="$(mktemp)"
  trap 'rm -f "$log"' EXIT
  status=0
  timeout "${PRECIFICACAO_WINE_TIMEOUT:-900}" "$wine" "$@" -o "Z:${log//\//\\},txt" || status=$?
  cat "$log"
  exit "$status"
fi
exec timeout "${PRECIFICACAO_WINE_TIMEOUT:-900}" "$wine" "$@"
