# Configures and builds Kavuro in build/ (sourced by scripts/run, test, proof and bench).
# kavuro_configure ROOT: configures build/ alone.
kavuro_configure() {
  cmake -S "$1" -B "$1/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}

# kavuro_build ROOT [TARGET...]: the given targets, or everything.
kavuro_build() {
  local root="$1"
  shift
  kavuro_configure "$root"
  if (($#)); then
    cmake --build "$root/build" -j "$(nproc)" --target "$@"
  else
    cmake --build "$root/build" -j "$(nproc)"
  fi
}
