#!/bin/sh
# Runs a command on a private session bus with an unlocked desktop keyring,
# in a scratch home, so tests can use the real credential store.
set -eu
scratch=$(mktemp -d /tmp/kavuro-keyring.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache"
dbus-run-session -- sh -c \
  'printf %s kavuro-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' \
  sh "$@"
