#!/usr/bin/env bash
# The Windows check must fail on what it is there to catch: each fault planted in a fresh copy of the sources.
# Usage: check-catches.sh <project root> <work directory>
set -uo pipefail
root="$1"
work="$2"
check="$root/scripts/windows-syntax-check.sh"
failures=0

expect_failure() {
  local name="$1" part="$2" needle="$3"
  local out
  if out="$("$check" "$work/check" --somente "$part" --fontes "$work/src" 2>&1)"; then
    echo "FALHA: $name: a verificação passou"; failures=$((failures + 1)); return
  fi
  if ! grep -qF "$needle" <<<"$out"; then
    echo "FALHA: $name: a verificação falhou sem apontar \"$needle\":"; echo "$out"; failures=$((failures + 1)); return
  fi
  echo "ok: $name"
}
fresh_copy() { rm -rf "$work/src" && mkdir -p "$work" && cp -r "$root/src" "$work/src"; }

# The untouched tree passes both parts (so the failures below are the planted faults').
fresh_copy
"$check" "$work/check" --somente posix --fontes "$work/src" >/dev/null || { echo "FALHA: a árvore intacta não passa (posix)"; failures=$((failures + 1)); }
"$check" "$work/check" --somente stdcall --fontes "$work/src" >/dev/null || { echo "FALHA: a árvore intacta não passa (stdcall)"; failures=$((failures + 1)); }

for call in 'usleep(1000)' 'access("x", 0)' 'isatty(1)' 'gettimeofday(nullptr, nullptr)' 'pthread_self()' 'opendir(".")' \
            'strcasecmp("a", "b")' 'clock_gettime(0, nullptr)' 'nanosleep(nullptr, nullptr)' 'getopt(0, nullptr, "")' '::setenv("A", "b", 1)'; do
  fresh_copy
  printf '\nnamespace { [[maybe_unused]] void plantado() { (void)%s; } }\n' "$call" >> "$work/src/pricing/PrecificacaoCarga.cpp"
  expect_failure "chamada POSIX $call" posix "src/pricing/PrecificacaoCarga.cpp"
done
fresh_copy
sed -i '1i #include <dirent.h>' "$work/src/cli/main.cpp"
expect_failure "cabeçalho <dirent.h>" posix "src/cli/main.cpp"

fresh_copy
sed -i 's/PRECIFICACAO_EXPORT int PRECIFICACAO_CALL LibExit()/PRECIFICACAO_EXPORT int LibExit()/' "$work/src/host/exports.cpp"
expect_failure "LibExit sem __stdcall" stdcall "_LibExit@0"
fresh_copy
sed -i 's/PRECIFICACAO_EXPORT int PRECIFICACAO_CALL SetEmpresa(double CodigoEmpresa)/PRECIFICACAO_EXPORT int PRECIFICACAO_CALL SetEmpresa(float CodigoEmpresa)/' "$work/src/host/exports.cpp"
expect_failure "SetEmpresa com outro tamanho de argumentos" stdcall "_SetEmpresa@8"

exit "$failures"
