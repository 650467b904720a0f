# A throw-away PostgreSQL server on 127.0.0.1 for the tests (sourced by scripts/test).
# pg_start DIR PORT [FSYNC] exports KAVURO_TEST_PG_* ; pg_stop stops it;
# pg_checkpoint writes out what the server still holds in memory.
# FSYNC is off for the tests (speed) and on for the benchmarks (durable commits, as SQLite pays for).
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_start() {
  PG_DIR="$1"; PG_PORT="$2"; local port="$2" fsync="${3:-off}"
  # The cluster's password is made here and known only to this shell and DIR/env:
  # an old cluster would keep its own.
  if [ -e "$PG_DIR/data" ]; then
    echo "pg_start: $PG_DIR/data already exists; remove the folder, or \`source $PG_DIR/env\` to use that server" >&2
    return 1
  fi
  local password; password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  mkdir -p "$PG_DIR"
  [ "$(id -u)" -eq 0 ] && chown postgres "$PG_DIR"
  local pwfile="$PG_DIR/pw"
  printf '%s\n' "$password" > "$pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"
  pg_as_owner "$PG_BIN/initdb" -D "$PG_DIR/data" -U kavuro_test --pwfile="$pwfile" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log"
  rm -f "$pwfile"
  pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
    -o "-k $PG_DIR -p $port -c listen_addresses=127.0.0.1 -c fsync=$fsync" start >/dev/null
  export KAVURO_TEST_PG_HOST=127.0.0.1 KAVURO_TEST_PG_PORT="$port" KAVURO_TEST_PG_USER=kavuro_test
  export KAVURO_TEST_PG_PASSWORD="$password" KAVURO_TEST_PG_DATABASE=postgres KAVURO_TEST_PG_REQUIRED=1
  # For a developer's later shells: `source DIR/env`.
  env | grep '^KAVURO_TEST_PG_' | sed 's/^/export /' > "$PG_DIR/env"
  chmod 600 "$PG_DIR/env"
}

pg_stop() {
  [ -n "${PG_DIR:-}" ] && [ -d "$PG_DIR/data" ] || return 0
  pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
}

pg_checkpoint() {
  [ -n "${PG_DIR:-}" ] && [ -d "$PG_DIR/data" ] || return 0
  "$PG_BIN/psql" -h "$PG_DIR" -p "$PG_PORT" -U kavuro_test -d postgres -qAtc CHECKPOINT >/dev/null
}
