# A throw-away environment for a run of the tests, the proofs or the
# benchmarks (sourced by scripts/test, scripts/proof and scripts/bench).
#
#   kavuro_scratch NAME PG_PORT [--fsync] [--cups]
#       makes the folder /tmp/kavuro-NAME.XXXXXX (exported as KAVURO_SCRATCH),
#       starts a PostgreSQL server on 127.0.0.1:PG_PORT in it (fsync on with
#       --fsync, as the benchmarks want) and, with --cups, a CUPS PDF queue;
#       points HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME inside it, so nothing
#       a run writes lands in the user's own folders. All of it goes at exit.
source "$(dirname "${BASH_SOURCE[0]}")/pg-server.sh"
source "$(dirname "${BASH_SOURCE[0]}")/cups.sh"

kavuro_scratch() {
  local name=$1 port=$2 fsync="" arg
  shift 2
  KAVURO_SCRATCH_CUPS=0
  for arg in "$@"; do
    case $arg in
      --fsync) fsync=on ;;
      --cups) KAVURO_SCRATCH_CUPS=1 ;;
      *) echo "kavuro_scratch: unknown option $arg" >&2; return 2 ;;
    esac
  done
  KAVURO_SCRATCH=$(mktemp -d "/tmp/kavuro-$name.XXXXXX")
  export KAVURO_SCRATCH
  chmod 755 "$KAVURO_SCRATCH"
  trap kavuro_scratch_end EXIT
  pg_start "$KAVURO_SCRATCH/pg" "$port" $fsync
  if ((KAVURO_SCRATCH_CUPS)); then cups_start "$KAVURO_SCRATCH/cups"; fi
  export HOME="$KAVURO_SCRATCH/home" XDG_RUNTIME_DIR="$KAVURO_SCRATCH/run"
  export XDG_CONFIG_HOME="$KAVURO_SCRATCH/home/.config"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# Stops what kavuro_scratch started and removes its folder (the exit trap).
kavuro_scratch_end() {
  if ((KAVURO_SCRATCH_CUPS)); then cups_stop; fi
  pg_stop
  rm -rf "$KAVURO_SCRATCH"
}
