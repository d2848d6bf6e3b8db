#!/usr/bin/env bash
# Set-up and the two jobs of the project on Debian 12:
#   scripts/precificacao.sh run    install what is missing, build, create the demo database, run the demo host
#   scripts/precificacao.sh test   install what is missing, build, run every test with ctest
#   scripts/precificacao.sh sanitize   the same tests on a build with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/precificacao.sh windows    precificacao.dll for Windows (Qt cross-built and cached), run under Wine
# Environment: BUILD_DIR (default: build), DEMO_DB (default: demo-db), DEMO_PRODUCTS (default: 300).
set -euo pipefail

job="${1:-}"
case "$job" in run|test|sanitize|windows) ;; *) echo "usage: $0 run|test|sanitize|windows" >&2; exit 2 ;; esac
shift || true

cd "$(dirname "$0")/.."
# The Windows module: Qt for Windows (cached), the cross-build, the distribution folder and the runs under Wine.
[ "$job" = windows ] && exec scripts/windows.sh "$@"
root="$(pwd)"
build_dir="${BUILD_DIR:-$root/build}"
[ "$job" = sanitize ] && build_dir="${SANITIZE_BUILD_DIR:-$root/build-sanitize}"
demo_db="${DEMO_DB:-$root/demo-db}"

packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
          libsqlite3-dev python3-xlrd xvfb xauth qt6-translations-l10n fp-compiler)
# The server stand-in's tests run a private PostgreSQL 15 cluster.
[ "$job" != run ] && packages+=(postgresql-15)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm run the PL/SQL grammar check of the tests; any installed node will do.
if [ "$job" != run ]; then
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi
# The Windows compile check of the tests (mingw-w64, 64-bit and 32-bit).
if [ "$job" = test ]; then
  for p in g++-mingw-w64-x86-64 g++-mingw-w64-i686; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Instalando pacotes: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$job" = sanitize ]; then
  # Any error a sanitizer finds ends the test that met it.
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPRECIFICACAO_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
else
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --parallel

case "$job" in
  test|sanitize)
    # The PL/SQL parser of the Oracle dialect check, at the versions of the lock file kept in the repository.
    grammar="$build_dir/oracle-grammar"
    if ! cmp -s "$root/tests/oracle/package-lock.json" "$grammar/package-lock.json" || [ ! -d "$grammar/node_modules" ]; then
      mkdir -p "$grammar"
      cp "$root/tests/oracle/package.json" "$root/tests/oracle/package-lock.json" "$grammar/"
      (cd "$grammar" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    fi
    cd "$build_dir"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # The Windows compile check does not depend on the build's flags: the sanitizer run leaves it out.
    labels=()
    [ "$job" = sanitize ] && labels=(-LE windows)
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "${labels[@]}" "$@"
    ;;
  run)
    "$build_dir/standin/hostdb/hostdb-generate" "$demo_db" --if-absent --products "${DEMO_PRODUCTS:-300}"
    host=("$build_dir/standin/host/demo-host" --server "sqlite:$demo_db" --user DEMO --company 1 "$@")
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      # No screen to show the form on: a tour under a virtual display of 1920x1080 (load table 100, a margin,
      # the application of prices, the history), with a picture of each step saved under the build folder.
      picture="$build_dir/precificacao.png"
      echo "Sem display gráfico: executando sob xvfb-run; as imagens de cada passo são gravadas em $build_dir."
      exec xvfb-run -a -s "-screen 0 1920x1080x24" "${host[@]}" --screenshot "$picture" --script "$root/scripts/demo-script.txt"
    fi
    exec "${host[@]}"
    ;;
esac
