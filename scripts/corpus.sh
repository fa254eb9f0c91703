#!/usr/bin/env bash
# Real media files through the media checks and the real raylib:
#
#   scripts/corpus.sh              fetches the corpus when its cache is cold,
#                                  then runs it
#   scripts/corpus.sh --if-warm    runs it only when the cache is warm (CI:
#                                  nothing is downloaded)
#   scripts/corpus.sh --fetch      only fetches the corpus
#
# The corpus is the media files of a fixed list of Debian packages
# (tests/corpus/packages: fonts, game data, the test data of image, font, model
# and module libraries), fetched with a private apt configuration from the
# machine's own mirror and unpacked into
#   ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/corpus
# (the media files, with the files models name beside them). Each file goes
# through the host's check and, when admitted, its loaders; each refused file
# then straight through raylib, to see whether the refusal was needed. raylib
# and the host are built with ASan and UBSan into build-corpus (the build
# folder can be set with LUAHOST_CORPUS_BUILD), with a time limit per file
# (LUAHOST_CORPUS_TIMEOUT seconds, default 30). tests/corpus/corpus.py prints
# a table per format, writes it into docs/corpus.md and every file's verdict
# into <build>/corpus-results.tsv. Fails when an admitted file makes the host
# fault or hang.
set -euo pipefail
# shellcheck source=scripts/build.sh
source "$(dirname "$0")/build.sh"
luahost_tag=corpus

mode=run
case ${1:-} in
'') ;;
--if-warm) mode=if-warm ;;
--fetch) mode=fetch ;;
*) luahost_die "usage: scripts/corpus.sh [--if-warm | --fetch]" ;;
esac

list="$luahost_root/tests/corpus/packages"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/luahost/corpus"
# Bump when the way the corpus is unpacked changes
recipe=1
want_stamp="recipe $recipe, list $(grep -v '^#' "$list" | sha256sum | cut -c1-16)"
warm() { [[ -f $cache/files/.stamp && "$(<"$cache/files/.stamp")" == "$want_stamp" ]]; }

# The files worth keeping from a package: the media raylib loads, and what
# models name beside them (buffers, material libraries, textures)
keep_media() {
    local from=$1 to=$2
    (cd "$from" && find . -type f -iregex \
        '.*\.\(png\|bmp\|gif\|qoi\|dds\|ttf\|otf\|obj\|mtl\|iqm\|gltf\|glb\|bin\|vox\|m3d\|wav\|ogg\|mp3\|qoa\|xm\|mod\|jpg\|jpeg\|tga\|hdr\|ktx\|ktx2\|psd\)' \
        -print0) | (cd "$from" && xargs -0 -r cp --parents -t "$to")
}

# The cache's lock: held exclusively while fetching, shared while running
# (runs side by side share the cache; a fetch waits for them)
mkdir -p "$cache"
exec 7>"$cache/.lock"

fetch() {
    flock -s 7
    warm && return 0
    flock 7
    warm && return 0
    local work="$cache/work" t0=$SECONDS kind name deb pkg
    rm -rf "$work" "$cache/files"
    mkdir -p "$work/logs" "$cache/files"
    local -a debs=() srcs=()
    while read -r kind name; do
        case $kind in
        deb) debs+=("$name") ;;
        src) srcs+=("$name") ;;
        '' | '#'*) ;;
        *) luahost_die "$list: unknown kind '$kind'" ;;
        esac
    done <"$list"
    local fetched
    fetched=$(luahost_fetch_debs "$work/bin" "$work/logs/apt.log" bookworm "${debs[@]}") ||
        luahost_die "fetching the binary packages (see above)"
    while read -r deb; do
        pkg=$(basename "$deb" | cut -d_ -f1)
        rm -rf "$work/x"
        dpkg-deb -x "$deb" "$work/x"
        mkdir -p "$cache/files/$pkg"
        keep_media "$work/x" "$cache/files/$pkg"
    done <<<"$fetched"
    rm -rf "${work:?}/bin" "${work:?}/x"
    # One source package at a time: each is unpacked, sifted and removed
    for pkg in "${srcs[@]}"; do
        luahost_fetch_sources "$work/src-$pkg" "$work/logs/apt.log" "$pkg/bookworm" >/dev/null ||
            luahost_die "fetching the source package $pkg (see above)"
        mkdir -p "$cache/files/$pkg"
        keep_media "$work/src-$pkg/src/$pkg" "$cache/files/$pkg"
        rm -rf "$work/src-$pkg"
    done
    rm -rf "$work"
    printf '%s\n' "$want_stamp" >"$cache/files/.stamp"
    luahost_log "corpus fetched into $cache/files in $((SECONDS - t0)) s ($(find "$cache/files" -type f | wc -l) files)"
}

case $mode in
if-warm) ;;
*) fetch ;;
esac
flock -s 7
if ! warm; then
    luahost_log "the corpus's cache ($cache) is cold: not run"
    exit 0
fi
[[ $mode == fetch ]] && exit 0

luahost_need_clang
# shellcheck source=scripts/setup.sh
source "$luahost_root/scripts/setup.sh" || luahost_die "set-up (see above)"
# shellcheck source=scripts/sanitized-raylib.sh
source "$luahost_root/scripts/sanitized-raylib.sh" || luahost_die "sanitized raylib (see above)"

dir=${LUAHOST_CORPUS_BUILD:-$luahost_root/build-corpus}
sanitize=address,undefined,float-cast-overflow,fuzzer-no-link
args=(-S "$luahost_root" -B "$dir" -DCMAKE_PREFIX_PATH="$LUAHOST_ASAN_RAYLIB;${LUAHOST_DEPS_PREFIX:-}"
    -Draylib_DIR="$LUAHOST_ASAN_RAYLIB/lib/cmake/raylib"
    -DCMAKE_C_COMPILER="$luahost_cc" -DCMAKE_CXX_COMPILER="$luahost_cxx"
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DLUAHOST_SANITIZE="$sanitize"
    -DLUAHOST_TESTS=OFF -DLUAHOST_CORPUS=ON)
if [ -n "${CI:-}" ]; then args+=(-DLUAHOST_WERROR=ON); fi
mkdir -p "$dir"
t0=$SECONDS
cmake "${args[@]}" >"$dir/.configure.log" 2>&1 ||
    { tail -n 30 "$dir/.configure.log" >&2; luahost_die "cmake configure of $dir"; }
cmake --build "$dir" --target corpus_load -j"$(nproc)" >"$dir/.build.log" 2>&1 ||
    { grep -E -B2 -A6 'error|Error' "$dir/.build.log" | head -n 60 >&2; luahost_die "compiling corpus_load (full log: $dir/.build.log)"; }
luahost_log "built $dir/tests/corpus/corpus_load in $((SECONDS - t0)) s"

luahost_loader_env
python3 "$luahost_root/tests/corpus/corpus.py" --files "$cache/files" \
    --loader "$dir/tests/corpus/corpus_load" --timeout "${LUAHOST_CORPUS_TIMEOUT:-30}" \
    --results "$dir/corpus-results.tsv" --doc "$luahost_root/docs/corpus.md" \
    --packages "$list"
