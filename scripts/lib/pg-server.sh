# A throw-away PostgreSQL server on 127.0.0.1 for the tests (sourced by scripts/test).
# pg_start DIR PORT [FSYNC] exports KAVURO_TEST_PG_* ; pg_stop stops it;
# pg_checkpoint writes out what the server still holds in memory;
# pg_pick_port DEFAULT VARIABLE prints the port to use (see there).
# FSYNC is off for the tests (speed) and on for the benchmarks (durable commits, as SQLite pays for).
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# True when something already listens on 127.0.0.1:PORT (another test run's server, say).
pg_port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# The port for a run's server. A port given in VARIABLE is used as it is, and
# a busy one is refused with a message saying so; otherwise the first free
# port from DEFAULT up (another run may hold the default).
pg_pick_port() {
  local default="$1" variable="$2" given="${!2:-}" port
  if [ -n "$given" ]; then
    if pg_port_busy "$given"; then
      echo "Port $given on 127.0.0.1 (from $variable) is already in use, perhaps by another test run." >&2
      echo "Choose a free one, for example: $variable=$((given + 100)) $0" >&2
      return 1
    fi
    echo "$given"
    return 0
  fi
  for port in $(seq "$default" $((default + 50))); do
    if ! pg_port_busy "$port"; then
      [ "$port" != "$default" ] &&
        echo "Port $default on 127.0.0.1 is in use (another run?); the test server takes port $port." >&2
      echo "$port"
      return 0
    fi
  done
  echo "Ports $default to $((default + 50)) on 127.0.0.1 are all in use; set $variable to a free port." >&2
  return 1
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
  if ! pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
    -o "-k $PG_DIR -p $port -c listen_addresses=127.0.0.1 -c fsync=$fsync" start >/dev/null; then
    if pg_port_busy "$port"; then
      echo "pg_start: port $port on 127.0.0.1 is taken by another program; start on another port" >&2
    else
      echo "pg_start: the test server did not start; its log ($PG_DIR/server.log) ends with:" >&2
      tail -n 5 "$PG_DIR/server.log" >&2 || true
    fi
    return 1
  fi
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
