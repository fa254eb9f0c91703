#!/usr/bin/env bash
# Builds raylib (and the readers it bundles) with clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage, for the loader fuzzer
# and the sanitized bad-media run: a read past the end inside raylib's readers
# is seen only in code built this way. GLFW is the one setup.sh built.
#
#   scripts/sanitized-raylib.sh     prints LUAHOST_ASAN_RAYLIB=<prefix>
#   source scripts/sanitized-raylib.sh   exports LUAHOST_ASAN_RAYLIB
#
# Cached like setup.sh's build, with a stamp:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/deps/raylib-<v>-asan-r<recipe>
# Needs clang (scripts/fuzz.sh installs it) and LUAHOST_DEPS_PREFIX (setup.sh).

# Bump when the recipe below changes: it is part of the cache path
LUAHOST_ASAN_RAYLIB_RECIPE=4

luahost_asan_raylib_main() {
    set -euo pipefail
    # shellcheck source=scripts/lib.sh
    source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
    luahost_tag=asan-raylib
    local deps_root="$luahost_cache_root/deps"
    luahost_cached "$deps_root/current-asan-r$LUAHOST_ASAN_RAYLIB_RECIPE" "$deps_root/.asan-lock" 0 \
        luahost_asan_raylib_build lib/libraylib.a include/raylib.h lib/cmake/raylib/raylib-config.cmake
    echo "LUAHOST_ASAN_RAYLIB=$luahost_prefix"
}

# Builds the sanitized raylib into a new prefix (luahost_cached's builder)
luahost_asan_raylib_build() {
    local deps_root="$luahost_cache_root/deps" cc
    cc=$(command -v clang-14 || command -v clang) || luahost_die "clang is not installed"
    [[ -n ${LUAHOST_DEPS_PREFIX:-} && -f $LUAHOST_DEPS_PREFIX/lib/libglfw3.a ]] ||
        luahost_die "LUAHOST_DEPS_PREFIX does not hold setup.sh's GLFW"
    local work="$deps_root/asan-work"
    rm -rf "$work"
    mkdir -p "$work/logs"
    local fetched dsc ver
    fetched=$(luahost_fetch_sources "$work" "$work/logs/apt.log" "raylib/${LUAHOST_RAYLIB_SUITE:-sid}") ||
        luahost_die "fetching raylib's source (see above)"
    dsc=$(awk '$1=="raylib" {print $2}' <<<"$fetched")
    ver=$(dsc_version "$dsc")
    local prefix="$deps_root/raylib-$ver-asan-r$LUAHOST_ASAN_RAYLIB_RECIPE"
    rm -rf "$prefix"
    local flags="-g -O1 -DNDEBUG -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link"
    # Misaligned loads are not reported: x86-64 reads them like any other, and
    # formats such as VOX and M3D put words at any offset of valid files
    flags+=" -fno-sanitize=alignment"
    # UBSan's checks are built recoverable, so that tests/ubsan.supp can leave
    # out the few reports that touch no memory (a null pointer plus zero, a
    # copy of zero bytes to a null pointer); the runs still stop at the first
    # report (halt_on_error=1 in fuzz.sh and test.sh)
    local gen=()
    command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
    luahost_log "raylib $ver: building with ASan, UBSan and coverage ..."
    local logf="$work/logs/raylib.log"
    luahost_run_logged "$logf" "'raylib configure'" \
        cmake -S "$work/src/raylib" -B "$work/build" "${gen[@]}" -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_PREFIX_PATH="$LUAHOST_DEPS_PREFIX" -DBUILD_SHARED_LIBS=OFF \
        -DUSE_EXTERNAL_GLFW=ON -DBUILD_EXAMPLES=OFF
    luahost_run_logged "$logf" "'raylib build'" cmake --build "$work/build" -j"$luahost_jobs"
    luahost_run_logged "$logf" "'raylib install'" cmake --install "$work/build"
    {
        echo "raylib $ver (Debian $(dsc_full "$dsc")) with $flags"
        echo "recipe $LUAHOST_ASAN_RAYLIB_RECIPE, built $(date -u +%Y-%m-%dT%H:%M:%SZ)"
    } >"$prefix/.luahost-stamp"
    rm -rf "$work"
    luahost_prefix=$prefix
}

if [[ ${BASH_SOURCE[0]} != "$0" ]]; then
    if __luahost_asan_out=$( (luahost_asan_raylib_main) ) &&
        [[ ${__luahost_asan_out##*$'\n'} == LUAHOST_ASAN_RAYLIB=* ]]; then
        __luahost_asan_out=${__luahost_asan_out##*$'\n'}
        export LUAHOST_ASAN_RAYLIB=${__luahost_asan_out#LUAHOST_ASAN_RAYLIB=}
        unset __luahost_asan_out
        return 0
    fi
    unset __luahost_asan_out
    return 1
else
    luahost_asan_raylib_main
fi
