# Configures and builds Kavuro in build/ (sourced by scripts/run and scripts/test).
# kavuro_build ROOT [TARGET...]: the given targets, or everything.
kavuro_build() {
  local root="$1"
  shift
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  if (($#)); then
    cmake --build "$root/build" -j "$(nproc)" --target "$@"
  else
    cmake --build "$root/build" -j "$(nproc)"
  fi
}
