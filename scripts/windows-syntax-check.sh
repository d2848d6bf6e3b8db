#!/usr/bin/env bash
# Compiles every source of the library and of the command-line tool for Windows, 64-bit and 32-bit, with the
# mingw-w64 compilers (syntax and types only: no Qt for Windows is installed here, so Qt's own headers stand
# in for it). A POSIX-only call, header or type outside src/common/Platform.h fails the check.
# Usage: windows-syntax-check.sh <work directory>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:?usage: windows-syntax-check.sh <work directory>}"
qt="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)"

compilers=(x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix)
for c in "${compilers[@]}"; do
  command -v "$c" >/dev/null || { echo "FALHA: $c não está instalado (scripts/precificacao.sh test instala g++-mingw-w64-x86-64 e g++-mingw-w64-i686)"; exit 1; }
done

# SQLite's header alone (the rest of the system's include directory is Linux's, not Windows').
mkdir -p "$work/include"
cp /usr/include/sqlite3.h "$work/include/"

includes=(-I"$work/include" -I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtWidgets" -I"$qt/QtSql")
for d in "$root"/src/*/ "$root"/src/pricing/core/; do includes+=(-I"$d"); done

mapfile -t sources < <(find "$root/src" -name '*.cpp' | sort)
export root
check() {
  local compiler="$1" source="$2"
  shift 2
  if ! out="$("$compiler" -std=c++20 -fsyntax-only -Wno-attributes -DQT_NO_KEYWORDS -DQT_USE_QSTRINGBUILDER "$@" "$source" 2>&1)"; then
    echo "FALHA: $compiler ${source#"$root"/}"
    echo "$out" | head -20
    return 1
  fi
}
export -f check

failed=0
for c in "${compilers[@]}"; do
  printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} bash -c 'check "$@"' _ "$c" {} "${includes[@]}" || failed=1
  [ "$failed" -eq 0 ] && echo "ok: ${#sources[@]} fontes compiladas por $c"
done
exit "$failed"
