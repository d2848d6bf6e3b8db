#!/usr/bin/env bash
# A private PostgreSQL 15 server in a folder, for the tests and for trials:
#   scripts/pg-server.sh start DIR     creates the cluster (first time) and starts it: trust authentication,
#                                      socket in DIR, TCP on 127.0.0.1 at a free port, fsync off; a server
#                                      already running there is left as it is (its sessions go on), and said so
#   scripts/pg-server.sh stop DIR      stops it (immediately: the data is thrown away with the folder)
#   scripts/pg-server.sh restart DIR   stops and starts it again (the sessions are cut)
# fsync is off (a crash of the machine may lose the cluster; a crash of the server loses nothing committed).
# DIR/server.env then holds PRECIFICACAO_PG_HOST, PRECIFICACAO_PG_PORT, PRECIFICACAO_PG_SOCKET and
# PRECIFICACAO_PG_ADMIN (the cluster's superuser). initdb refuses to run as root: as root the server runs as
# the system user "postgres" that Debian's package creates.
set -euo pipefail

action="${1:-}"
dir="${2:-}"
case "$action" in start|stop|restart) ;; *) echo "usage: $0 start|stop|restart DIR" >&2; exit 2 ;; esac
[ -n "$dir" ] || { echo "usage: $0 start|stop|restart DIR" >&2; exit 2; }

bin=""
for candidate in /usr/lib/postgresql/15/bin "$(pg_config --bindir 2>/dev/null || true)"; do
  if [ -x "$candidate/initdb" ]; then bin="$candidate"; break; fi
done
[ -n "$bin" ] || { echo "PostgreSQL 15 não está instalado (pacote postgresql-15)." >&2; exit 1; }

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
data="$dir/data"
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || { echo "O usuário de sistema postgres não existe." >&2; exit 1; }
  chown postgres "$dir"
  as_server=(runuser -u postgres --)
fi
# A Unix socket path is limited to 107 bytes: a deep folder gets a short one in /tmp.
socket="$dir"
if [ "${#socket}" -gt 80 ]; then
  socket="$(mktemp -d /tmp/precificacao-pg.XXXXXX)"
  [ "$(id -u)" -eq 0 ] && chown postgres "$socket"
fi

stop() {
  if [ -f "$data/postmaster.pid" ]; then
    "${as_server[@]}" "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
}

start() {
  if [ ! -f "$data/PG_VERSION" ]; then
    "${as_server[@]}" "$bin/initdb" -D "$data" --username=precificacao --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
      >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  fi
  local port
  if [ -f "$dir/server.env" ]; then
    port="$(sed -n 's/^PRECIFICACAO_PG_PORT=//p' "$dir/server.env")"
  else
    port="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  fi
  "${as_server[@]}" "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$socket -c fsync=off \
        -c full_page_writes=off -c max_connections=60 -c shared_buffers=128MB" \
    start >/dev/null || { tail -20 "$dir/server.log" >&2; exit 1; }
  cat >"$dir/server.env" <<ENV
PRECIFICACAO_PG_HOST=127.0.0.1
PRECIFICACAO_PG_PORT=$port
PRECIFICACAO_PG_SOCKET=$socket
PRECIFICACAO_PG_ADMIN=precificacao
ENV
}

running() {
  [ -f "$data/postmaster.pid" ] && "${as_server[@]}" "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1
}

case "$action" in
  start)
    if running && [ -f "$dir/server.env" ]; then
      echo "O servidor PostgreSQL em $dir já está no ar; nada foi feito (use restart para reiniciá-lo)." >&2
    else
      stop; start
    fi ;;
  stop) stop; rm -f "$dir/server.env" ;;
  restart) stop; start ;;
esac
