#!/usr/bin/env bash
# Builds the package from the build tree, unpacks it into a scratch folder and
# starts the unpacked program offscreen until it has created its databases.
set -euo pipefail
build="$1"
scratch=$(mktemp -d /tmp/kavuro-package.XXXXXX)
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FALLO: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/kavuro_*.deb)
echo "paquete: $(basename "$deb")"
ls "$scratch"/out/kavuro-dbgsym_*.ddeb >/dev/null 2>&1 || fail "falta el paquete de símbolos de depuración"

# Debian's own checker: no error and no warning (informational tags pass).
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1) || true
echo "$lintian_out"
grep -qE '^(E|W): ' <<<"$lintian_out" && fail "lintian encontró errores o advertencias"

# What dpkg would install, and what it would ask for.
dpkg-deb -f "$deb" Package Version Depends
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6sql6-sqlite libqt6sql6-psql libsodium qt6-translations-l10n libcurl4 libgsf-1-114; do
  grep -q "$needed" <<<"$depends" || fail "Depends no nombra $needed"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/kavuro usr/share/applications/kavuro.desktop usr/share/icons/hicolor/scalable/apps/kavuro.svg \
  usr/share/man/man1/kavuro.1.gz usr/share/doc/kavuro/copyright usr/share/doc/kavuro/changelog.gz; do
  [ -f "$root/$f" ] || fail "falta $f"
done
ls "$root"/usr/lib/*/kavuro/libKeyboards.so.* "$root"/usr/lib/*/kavuro/libVeltControls.so.* >/dev/null \
  || fail "faltan las bibliotecas de controles"
desktop-file-validate "$root/usr/share/applications/kavuro.desktop"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rechaza $metainfo"
grep -q 'desktop-id">kavuro.desktop<' "$metainfo" || fail "los metadatos no nombran kavuro.desktop"

# One version everywhere: the package's, the program's, its metadata's.
version=$(dpkg-deb -f "$deb" Version)
[ "$("$root/usr/bin/kavuro" --version)" = "kavuro $version" ] || fail "kavuro --version no dice $version"
grep -q "release version=\"$version\"" "$metainfo" || fail "los metadatos no dicen la versión $version"
zcat "$root/usr/share/man/man1/kavuro.1.gz" | grep -q "Kavuro $version" || fail "el manual no dice la versión $version"

# Every library resolves from the unpacked tree, none from the build tree.
ldd_out=$(ldd "$root/usr/bin/kavuro")
grep -q 'not found' <<<"$ldd_out" && { echo "$ldd_out"; fail "bibliotecas sin resolver"; }
grep -q "$build" <<<"$ldd_out" && { echo "$ldd_out"; fail "usa bibliotecas del árbol de compilación"; }
grep -q "libKeyboards.so.1 => $root/" <<<"$ldd_out" || fail "libKeyboards no sale del paquete"

# A user who cannot write beside the program keeps its files in the per-user
# data folder. As root, that user is nobody; otherwise the program's folder
# is made read-only.
home="$scratch/home"
mkdir -p "$home"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$home"
  chmod 755 "$scratch"
  run_as=(runuser -u nobody --)
else
  chmod a-w "$root/usr/bin"
fi
data="$home/.local/share/Kavuro/Kavuro"
"${run_as[@]}" env -i PATH=/usr/bin:/bin HOME="$home" \
  QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 KAVURO_ADMIN_PASSWORD=paquete-prueba \
  "$root/usr/bin/kavuro" >"$scratch/run.log" 2>&1 &
app_pid=$!

for _ in $(seq 1 300); do
  [ -f "$data/Kavuro.mdb" ] && [ -f "$data/DBase.mdb" ] && break
  kill -0 "$app_pid" 2>/dev/null || { cat "$scratch/run.log"; fail "el programa terminó al arrancar"; }
  sleep 0.1
done
[ -f "$data/Kavuro.mdb" ] || { cat "$scratch/run.log"; fail "no creó sus bases de datos en $data"; }
sleep 1
kill -0 "$app_pid" 2>/dev/null || { cat "$scratch/run.log"; fail "el programa terminó después de crear sus bases"; }
[ -e "$root/usr/bin/Kavuro.mdb" ] && fail "escribió junto al programa"
echo "arrancó desde el paquete; carpeta del programa: $data"
