#!/usr/bin/env bash
# Builds the Debian package luahost_<version>_<arch>.deb into dist/: a
# Release build of the host in build-package/, packed by CPack. The version
# is the one of project(luahost VERSION ...) in CMakeLists.txt.
set -euo pipefail
source "$(dirname "$0")/build.sh"

dir="$luahost_root/build-package"
luahost_build "$dir" -DLUAHOST_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
command -v dpkg-shlibdeps >/dev/null || luahost_die "dpkg-shlibdeps is missing (Debian package dpkg-dev; scripts/setup.sh installs it)"
rm -rf "$dir/cpack"
log="$dir/.cpack.log"
if ! (cd "$dir" && cpack -G DEB -B "$dir/cpack") >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    luahost_die "cpack (full log: $log)"
fi
mkdir -p "$luahost_root/dist"
for deb in "$dir"/cpack/*.deb; do
    cp "$deb" "$luahost_root/dist/"
    printf '[package] %s\n' "$luahost_root/dist/$(basename "$deb")" >&2
    dpkg-deb -f "$deb" Package Version Architecture Depends >&2
done
