#!/usr/bin/env bash
# The Windows check of the sources, without a Qt for Windows (Qt's own headers stand in for it):
#   1. no POSIX call or header outside src/common/Platform.h (a list kept here: the -posix MinGW runtime has
#      several of them, a host's compiler may not);
#   2. every source of the library and of the command-line tool compiles for Windows, 64-bit and 32-bit,
#      with the mingw-w64 compilers (syntax and types; Qt's headers precompiled once per compiler);
#   3. the exports compiled for 32-bit Windows are __stdcall, with the decorated names a Delphi host's
#      declarations bind to (_DBSyncXE@12 …), and the .def file lists each of them undecorated.
# Usage: windows-syntax-check.sh <work directory> [--somente posix|compilar|stdcall] [--fontes <src folder>]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:?usage: windows-syntax-check.sh <work directory> [--somente posix|compilar|stdcall] [--fontes <pasta src>]}"
shift
only=""
src="$root/src"
while [ $# -gt 0 ]; do
  case "$1" in
    --somente) only="$2"; shift 2 ;;
    --fontes) src="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "opção desconhecida: $1" >&2; exit 2 ;;
  esac
done
qt="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)"
mkdir -p "$work"
failed=0

# 1. POSIX names: calls (not members, not other namespaces' functions) and headers.
posix_calls='usleep|sleep|access|isatty|getopt|getopt_long|gettimeofday|pthread_[a-z_]+|opendir|readdir|closedir|strcasecmp|strncasecmp|clock_gettime|nanosleep|fork|vfork|execl|execlp|execv|execvp|execve|waitpid|getuid|geteuid|getgid|getpwuid|getpwnam|setenv|unsetenv|realpath|mkstemp|mkdtemp|fcntl|fsync|symlink|readlink|lstat|chown|fchmod|kill|popen|pclose|uname|mmap|munmap|sysconf|dlopen|dlsym|dlclose|dladdr|pipe|dup2|getpid|getppid|setsid|syslog|strerror_r|localtime_r|gmtime_r'
posix_headers='unistd\.h|sys/[a-z_]+\.h|dlfcn\.h|pthread\.h|dirent\.h|strings\.h|fcntl\.h|pwd\.h|grp\.h|syslog\.h|termios\.h|poll\.h|netinet/[a-z_]+\.h|arpa/[a-z_]+\.h'
check_posix() {
  local found
  # Comments are not code: line comments are cut, and lines inside block comments start with "*" or "//".
  found="$(find "$src" \( -name '*.cpp' -o -name '*.h' \) ! -path '*/common/Platform.h' -print0 |
    xargs -0 grep -nE "((^|[^A-Za-z0-9_.>:])(::)?($posix_calls)[[:space:]]*\\(|#[[:space:]]*include[[:space:]]*<($posix_headers)>)" |
    grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|\*)' | sed -E 's#//.*$##' |
    grep -E "((^|[^A-Za-z0-9_.>:])(::)?($posix_calls)[[:space:]]*\\(|#[[:space:]]*include[[:space:]]*<($posix_headers)>)" || true)"
  if [ -n "$found" ]; then
    echo "FALHA: chamadas ou cabeçalhos POSIX fora de src/common/Platform.h (ponha-os atrás de Platform.h):"
    echo "${found//"$src"\//src/}"
    return 1
  fi
  echo "ok: nenhuma chamada POSIX fora de src/common/Platform.h"
}

compilers=(x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix)
need_compilers() {
  for c in "${compilers[@]}"; do
    command -v "$c" >/dev/null || { echo "FALHA: $c não está instalado (scripts/precificacao.sh test instala g++-mingw-w64-x86-64 e g++-mingw-w64-i686)"; exit 1; }
  done
  # SQLite's header alone (the rest of the system's include directory is Linux's, not Windows').
  mkdir -p "$work/include"
  cp /usr/include/sqlite3.h "$work/include/"
}
flags=(-std=c++20 -Wno-attributes -DQT_NO_KEYWORDS -DQT_USE_QSTRINGBUILDER)
includes() {
  local out=(-I"$work/include" -I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtWidgets" -I"$qt/QtSql")
  for d in "$src"/*/ "$src"/pricing/core/; do out+=(-I"$d"); done
  printf '%s\n' "${out[@]}"
}

# 2. Every source, per compiler, against Qt's headers precompiled once for it.
check_compile() {
  need_compilers
  mapfile -t inc < <(includes)
  mapfile -t sources < <(find "$src" -name '*.cpp' | sort)
  for c in "${compilers[@]}"; do
    local pch="$work/pch-$c"
    mkdir -p "$pch"
    # The Qt and standard headers the sources include, and no more (a whole Qt module would bring in headers,
    # <windows.h> among them, that no source of ours sees).
    grep -rhoE '^#[[:space:]]*include[[:space:]]*<(Q[A-Za-z]+|[a-z_]+)>' "$src" --include='*.cpp' --include='*.h' |
      sed -E 's/^#[[:space:]]*include[[:space:]]*//' | grep -vE '^<(windows|aclapi|io|share|fcntl|dlfcn|unistd)>$' | sort -u |
      sed 's/^/#include /' > "$pch/qt.h"
    if ! out="$("$c" "${flags[@]}" "${inc[@]}" -x c++-header "$pch/qt.h" -o "$pch/qt.h.gch" 2>&1)"; then
      echo "FALHA: cabeçalhos do Qt com $c"; echo "$out" | head -20; failed=1; continue
    fi
    export c pch root
    export -f compile_one
    if printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 6 bash -c 'compile_one "$@"' _ "${flags[@]}" "${inc[@]}" --; then
      echo "ok: ${#sources[@]} fontes compiladas por $c"
    else
      failed=1
    fi
  done
}
compile_one() {
  # Arguments: compiler flags, "--", then the sources.
  local args=() source status=0
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  for source in "$@"; do
    if ! out="$("$c" "${args[@]}" -include "$pch/qt.h" -Winvalid-pch -fsyntax-only "$source" 2>&1)"; then
      echo "FALHA: $c ${source#"$root"/}"; echo "$out" | head -20; status=1
    fi
  done
  return "$status"
}

# 3. The 32-bit exports: __stdcall, decorated as a Delphi host's stdcall declarations bind them.
check_stdcall() {
  need_compilers
  mapfile -t inc < <(includes)
  local object="$work/exports-i686.o" names
  if ! out="$(i686-w64-mingw32-g++-posix "${flags[@]}" "${inc[@]}" -c "$src/host/exports.cpp" -o "$object" 2>&1)"; then
    echo "FALHA: exports.cpp não compila para 32 bits"; echo "$out" | head -20; return 1
  fi
  names="$(i686-w64-mingw32-nm -g --defined-only "$object" | awk '{print $3}')"
  local expected=(_DBSyncXE@12 _SetEmpresa@8 _Ex_F_PrecificacaoProdutos@8 _LibExit@0 _PrecificacaoLastError@0
                  _PrecificacaoLastErrorW@0 _PrecificacaoGetEmpresa@4) status=0
  for n in "${expected[@]}"; do
    if ! grep -qxF "$n" <<<"$names"; then
      echo "FALHA: a exportação ${n%@*} não é __stdcall com ${n#*@} bytes de argumentos (esperado $n; o objeto tem: $(grep -E '^_[A-Z]' <<<"$names" | tr '\n' ' '))"
      status=1
    fi
    local plain="${n#_}"; plain="${plain%@*}"
    grep -qxE "[[:space:]]*$plain" "$src/host/precificacao.def" || { echo "FALHA: $plain não está em precificacao.def"; status=1; }
  done
  [ "$status" -eq 0 ] && echo "ok: exportações de 32 bits __stdcall (${expected[*]})"
  return "$status"
}

case "$only" in
  posix) check_posix || failed=1 ;;
  compilar) check_compile ;;
  stdcall) check_stdcall || failed=1 ;;
  "") check_posix || failed=1; check_stdcall || failed=1; check_compile ;;
  *) echo "--somente posix|compilar|stdcall" >&2; exit 2 ;;
esac
exit "$failed"
