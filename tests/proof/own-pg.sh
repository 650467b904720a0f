#!/bin/bash
# A test's own throw-away PostgreSQL server, so a test can stop it and start
# it again without disturbing the run's shared server.
#   own-pg.sh init DIR PORT   creates and starts it; prints its KAVURO_TEST_PG_* lines
#   own-pg.sh stop DIR        stops it (fast: sessions are cut)
#   own-pg.sh start DIR PORT  starts it again on the same port
#   own-pg.sh destroy DIR     stops it and removes DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/pg-server.sh
source "$here/../../scripts/lib/pg-server.sh"
command=$1 dir=$2 port=${3:-}
case "$command" in
  init)
    pg_start "$dir" "$port"
    cat "$dir/env" ;;
  stop)
    pg_as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null ;;
  start)
    pg_as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null ;;
  destroy)
    pg_as_owner "$PG_BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" ;;
  *) echo "own-pg.sh: unknown command $command" >&2; exit 2 ;;
esac
