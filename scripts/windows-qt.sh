#!/usr/bin/env bash
# Qt 6.4.2 (qtbase: Core, Gui, Widgets, Sql, Test; the windows, offscreen and minimal platform plug-ins) for
# Windows, cross-built with Debian's mingw-w64 from Debian's own source, with the one sqlite3.dll the module
# and Qt's SQLite driver share. Installed into a cache folder outside the build tree and reused while its
# configure line and the sources' checksums are those recorded beside it; rebuilt when either differs (the
# build tree is kept in the cache: a new configure line of the same sources rebuilds only what it changes).
# DirectWrite 3 is off: with it, 6.4.2's windows platform plug-in needs a font database that its MinGW build
# of Qt Gui leaves out (the link of qwindows.dll fails).
# Usage: windows-qt.sh [x86_64|i686]. Prints the installed prefix on its last line.
# Environment: PRECIFICACAO_WINDOWS_CACHE (default: ~/.cache/precificacao-windows).
set -euo pipefail
arch="${1:-x86_64}"
case "$arch" in x86_64) pkgarch=x86-64 ;; i686) pkgarch=i686 ;; *) echo "uso: $0 [x86_64|i686]" >&2; exit 2 ;; esac
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${PRECIFICACAO_WINDOWS_CACHE:-$HOME/.cache/precificacao-windows}"
triple="$arch-w64-mingw32"
prefix="$cache/qt-$arch"
work="$cache/work-$arch"
sources="$cache/sources"
jobs="$(nproc)"

packages=("g++-mingw-w64-$pkgarch-posix" "gcc-mingw-w64-$pkgarch-posix" "binutils-mingw-w64-$pkgarch" cmake ninja-build
          qt6-base-dev qt6-base-dev-tools tcl xz-utils dpkg-dev ca-certificates)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Instalando pacotes: ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Debian's sources (the machine's own apt files have no deb-src line and stay untouched: a private list and state).
mkdir -p "$sources/apt/lists/partial" "$sources/apt/archives/partial"
if ! ls "$sources"/qt6-base_6.4.2+dfsg.orig.tar.xz "$sources"/sqlite3_3.40.1.orig.tar.xz >/dev/null 2>&1; then
  echo "deb-src http://deb.debian.org/debian bookworm main" > "$sources/sources.list"
  apt=(apt-get -o Dir::Etc::SourceList="$sources/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o Dir::State="$sources/apt" -o Dir::Cache="$sources/apt" -o Debug::NoLocking=1 -qq)
  "${apt[@]}" update >&2
  (cd "$sources" && "${apt[@]}" source --download-only qt6-base=6.4.2+dfsg-10 sqlite3 >&2)
fi
qt_tar="$sources/qt6-base_6.4.2+dfsg.orig.tar.xz"
sqlite_tar="$sources/sqlite3_3.40.1.orig.tar.xz"

toolchain="$root/cmake/toolchain-mingw-w64.cmake"
configure=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPRECIFICACAO_WINDOWS_ARCH="$arch"
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF -DFEATURE_pkg_config=OFF
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF
  -DFEATURE_sql_mysql=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_sql_db2=OFF -DFEATURE_direct2d=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF
  -DFEATURE_icu=OFF -DFEATURE_directwrite3=OFF -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a")
stamp="$(printf '%s\n' "${configure[@]}" "$(sha256sum "$qt_tar" "$sqlite_tar" "$toolchain" | cut -d' ' -f1)" "windows-qt.sh-v1")"
if [ -f "$prefix/.precificacao-qt" ] && [ "$(cat "$prefix/.precificacao-qt")" = "$stamp" ]; then
  echo "Qt para Windows ($arch) já construído em $prefix" >&2
  echo "$prefix"
  exit 0
fi

started=$(date +%s)
# A build tree left by an earlier configure line of the same sources is configured again and built
# incrementally; other sources start over.
sources_sum="$(sha256sum "$qt_tar" "$sqlite_tar" | cut -d' ' -f1 | tr '\n' ' ')"
if [ ! -f "$work/.sources" ] || [ "$(cat "$work/.sources")" != "$sources_sum" ]; then
  rm -rf "$work"
fi
rm -rf "$prefix"
mkdir -p "$work" "$prefix/include" "$prefix/lib" "$prefix/bin"
printf '%s' "$sources_sum" > "$work/.sources"

# sqlite3.dll: Debian's SQLite 3.40.1, its amalgamation made with Tcl, compiled once with the options the
# module relies on. Qt's driver and the module link this one DLL (two copies in one process crash).
sqlite_src="$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*' | head -1)"
if [ -z "$sqlite_src" ]; then
  tar -xf "$sqlite_tar" -C "$work"
  sqlite_src="$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*' | head -1)"
fi
[ -f "$sqlite_src/sqlite3.c" ] || (cd "$sqlite_src" && ./configure --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
"$triple-gcc-posix" -O2 -shared -o "$prefix/bin/sqlite3.dll" "$sqlite_src/sqlite3.c" \
  -DSQLITE_API='__declspec(dllexport)' -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_ENABLE_FTS5 \
  -DSQLITE_ENABLE_RTREE -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_SECURE_DELETE \
  -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a" -static-libgcc
cp "$sqlite_src/sqlite3.h" "$sqlite_src/sqlite3ext.h" "$prefix/include/"
echo "sqlite3.dll pronto em $(( $(date +%s) - started )) s" >&2

qt_src="$(find "$work" -maxdepth 1 -type d -name 'qtbase-*' | head -1)"
if [ -z "$qt_src" ]; then
  tar -xf "$qt_tar" -C "$work"
  qt_src="$(find "$work" -maxdepth 1 -type d -name 'qtbase-*' | head -1)"
fi
cmake -S "$qt_src" -B "$work/build" "${configure[@]}" >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log" >&2; exit 1; }
echo "Qt configurado em $(( $(date +%s) - started )) s" >&2
cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 || { grep -m5 -B2 -A10 'FAILED\|error:' "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >/dev/null
printf '%s' "$stamp" > "$prefix/.precificacao-qt"
echo "Qt para Windows ($arch) construído em $(( $(date +%s) - started )) s; $(du -sh "$prefix" | cut -f1) instalados em $prefix" >&2
echo "$prefix"
