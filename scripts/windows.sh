#!/usr/bin/env bash
# The module as it ships on Windows, made and tried here (scripts/precificacao.sh windows):
#   1. Qt 6.4.2 for Windows from Debian's source, cached (scripts/windows-qt.sh);
#   2. precificacao.dll, precificacao.exe, demo-host.exe, hostdb-generate.exe and the core test programs,
#      cross-built with mingw-w64 into build-windows/;
#   3. build-windows/dist/: everything a clean Windows needs beside the host (the DLL, Qt's DLLs, platforms\,
#      sqldrivers\, styles\, sqlite3.dll, the MinGW runtime);
#   4. under Wine, headless: the Windows host in C and the core suites (ctest), then the README's tour with a
#      picture of each step (build-windows/precificacao-*.png).
# Exits non-zero on any failure. Environment: BUILD_WINDOWS_DIR (default: build-windows), PRECIFICACAO_WINDOWS_ARCH
# (x86_64; i686 is tried by windows-qt.sh i686 and documented in the README).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
arch="${PRECIFICACAO_WINDOWS_ARCH:-x86_64}"
build="${BUILD_WINDOWS_DIR:-$root/build-windows}"
dist="$build/dist"
started=$(date +%s)
say() { echo "[windows $(( $(date +%s) - started )) s] $*" >&2; }

prefix="$("$root/scripts/windows-qt.sh" "$arch" | tail -1)"
say "Qt para Windows em $prefix"

packages=(wine wine64 fonts-dejavu-core xvfb xauth)
# A 32-bit build runs on Wine's 32-bit side (multiarch i386).
if [ "$arch" = i686 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || { [ "$(id -u)" -eq 0 ] && dpkg --add-architecture i386 || sudo dpkg --add-architecture i386; }
  packages+=(wine32:i386)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

export PRECIFICACAO_WINDOWS_DIST="$dist"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
  -DPRECIFICACAO_WINDOWS_ARCH="$arch" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_BUILD_TYPE=Release \
  -DPRECIFICACAO_BUILD_TESTS=ON -DPRECIFICACAO_BUILD_BENCH=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
say "compilado"

# The distribution folder: the module and its programs, and what they need from outside, nothing more.
rm -rf "$dist"
mkdir -p "$dist/platforms" "$dist/sqldrivers" "$dist/styles"
cp "$build/src/host/precificacao.dll" "$build/src/cli/precificacao.exe" "$build/standin/host/demo-host.exe" \
   "$build/standin/hostdb/hostdb-generate.exe" "$dist/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Sql; do cp "$prefix/bin/$dll.dll" "$dist/"; done
cp "$prefix/bin/sqlite3.dll" "$dist/"
cp "$prefix"/plugins/platforms/q{windows,offscreen,minimal}.dll "$dist/platforms/" 2>/dev/null || cp "$prefix"/plugins/platforms/*.dll "$dist/platforms/"
cp "$prefix/plugins/sqldrivers/qsqlite.dll" "$dist/sqldrivers/"
cp "$prefix"/plugins/styles/*.dll "$dist/styles/" 2>/dev/null || true
gccdir="$(dirname "$("$arch-w64-mingw32-g++-posix" -print-libgcc-file-name)")"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll; do [ -f "$gccdir/$dll" ] && cp "$gccdir/$dll" "$dist/"; done
cp "/usr/$arch-w64-mingw32/lib/libwinpthread-1.dll" "$dist/"
# What ships carries no debugging symbols (65 MB with them, 29 MB without).
find "$dist" \( -name '*.dll' -o -name '*.exe' \) -exec "$arch-w64-mingw32-strip" --strip-unneeded {} +
# The DLL exports its entry points and nothing else, undecorated; on 32-bit they are __stdcall, so the object
# carries the decorated names a Delphi "stdcall;" declaration binds to.
exports="$("$arch-w64-mingw32-objdump" -p "$dist/precificacao.dll" | sed -n '/Name Pointer\] Table/,/^$/p' \
  | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')"
expected="DBSyncXE Ex_F_PrecificacaoProdutos LibExit PrecificacaoGetEmpresa PrecificacaoLastError PrecificacaoLastErrorW SetEmpresa "
[ "$exports" = "$expected" ] || { echo "precificacao.dll exporta \"$exports\", esperado \"$expected\"" >&2; exit 1; }
if [ "$arch" = i686 ]; then
  decorated="$("$arch-w64-mingw32-nm" "$build/src/host/CMakeFiles/precificacao.dir/exports.cpp.obj" | sed -n 's/^[0-9a-f]* T //p' | sort | tr '\n' ' ')"
  for name in _DBSyncXE@12 _SetEmpresa@8 _Ex_F_PrecificacaoProdutos@8 _LibExit@0 _PrecificacaoLastError@0 _PrecificacaoLastErrorW@0 \
              _PrecificacaoGetEmpresa@4; do
    [[ " $decorated" == *" $name "* ]] || { echo "falta a exportação __stdcall $name (há: $decorated)" >&2; exit 1; }
  done
fi
say "exportações conferidas: $exports"
# The test programs find Qt's test library beside them (not part of what ships).
cp "$prefix/bin/Qt6Test.dll" "$build/tests/"
say "distribuição em $dist ($(du -sh "$dist" | cut -f1))"

# A 32-bit Windows program runs under Wine only where the kernel runs 32-bit x86 code.
if [ "$arch" = i686 ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  say "32 bits: DLL, programas e exportações prontos em $dist; esta máquina não executa código de 32 bits (o carregador de 32 bits do Wine, /usr/lib/wine/wine, não inicia: $(/usr/lib/wine/wine --version 2>&1 | tail -1)), então os testes sob Wine não rodam aqui"
  exit 0
fi

# Under Wine: a prefix of its own, made once.
export WINEPREFIX="$build/wine" WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || timeout 300 wineboot -i >/dev/null 2>&1 || true
(cd "$build" && ctest --output-on-failure --timeout 900 "$@")
say "testes sob Wine concluídos"

# The README's tour on a stand-in made by hostdb-generate.exe, in a folder with accents and spaces, on Qt's
# windows platform plug-in over Wine's X11 driver in a virtual display (the pictures are what a clerk sees).
tour="$build/Preços e Ações"
rm -rf "$tour" "$build"/precificacao*.png
mkdir -p "$tour"
"$root/scripts/wine-run.sh" "$dist/hostdb-generate.exe" "Z:${tour//\//\\}\\demo-db" --products 300 >/dev/null
QT_QPA_PLATFORM=windows xvfb-run -a -s "-screen 0 1600x1000x24" "$root/scripts/wine-run.sh" "$dist/demo-host.exe" \
  --server "sqlite:Z:${tour//\//\\}\\demo-db" --user DEMO --company 1 --screenshot "Z:${build//\//\\}\\precificacao.png" \
  --script "Z:${root//\//\\}\\scripts\\demo-script.txt" >"$build/tour.log" 2>&1 || { cat "$build/tour.log" >&2; exit 1; }
for step in planilha margem previa historico desfeito; do
  [ -s "$build/precificacao-$step.png" ] || { echo "o tour não gravou a imagem $step" >&2; cat "$build/tour.log" >&2; exit 1; }
done
say "tour sob Wine concluído; imagens em $build/precificacao-*.png"
