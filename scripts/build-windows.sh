#!/usr/bin/env bash
# build-windows.sh -- cross-builds the Windows x86-64 console program on Debian
# and packs dist/luahost-windows-x86_64.zip.
#
#   ./build-windows.sh                    build and pack
#   ./build-windows.sh --with-test-tools  also make sure the smoke suite's tools
#                                         (Xvfb, xdotool, xwininfo, python3) are in
#   ./build-windows.sh --game ICO EXE     instead of the zip, a game's program:
#                                         the host as a windowed program (no
#                                         console) with the icon ICO, stripped,
#                                         as EXE, the licences in EXE's folder
#                                         (scripts/export.sh); lean: without
#                                         development mode, optimised for size,
#                                         with a raylib of its formats only
#   ./build-windows.sh --game ICO EXE --formats 'PNG BMP GIF ...'
#                                         the game's media formats (raylib's
#                                         names, as export.sh lists them; by
#                                         default all): the program and its
#                                         raylib have those only, and no sound
#                                         when none of them is sound (that
#                                         raylib built once per set into the
#                                         dependencies' cache, lean/)
#
# Steps (each printed with its time; a failing step says which and why):
#   1. Debian packages: the mingw-w64 cross compilers, wine, zip, cmake, ninja,
#      dpkg-dev. Missing ones are installed when run as root; otherwise the
#      `apt-get install` line is printed and the script fails.
#   2. Dependencies, cross-built once into a cache outside the checkout:
#        ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/deps-windows/raylib-<v>-glfw-<v>-lua-<v>-r<recipe>
#      GLFW 3.4 (source package glfw3, suite trixie), raylib 6.x (raylib, sid)
#      and Lua 5.4 (lua5.4, bookworm), fetched with a private apt
#      configuration (the system's apt sources are not touched; the mirror is
#      taken from them). A stamp file makes later runs one line.
#   3. The host, with the top-level CMake project and
#      cmake/mingw-w64-x86_64.cmake, into build-windows/ (incremental).
#   4. The zip: luahost.exe (stripped), demo/, README.md (with docs/ and
#      examples/, which it links to) and the licences of raylib, GLFW and Lua;
#      luahost.exe is checked to import only DLLs that Windows ships.
#
# Environment knobs:
#   LUAHOST_WINDOWS_REBUILD=1   ignore the dependency stamp and rebuild them
#   LUAHOST_DEBIAN_MIRROR=URI   Debian mirror for the source packages
#   LUAHOST_GLFW_SUITE / LUAHOST_RAYLIB_SUITE / LUAHOST_LUA_SUITE
#                               suites (default trixie / sid / bookworm)
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
luahost_tag=windows
root=$luahost_root
triple=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
build_dir="$root/build-windows"
zip_path="$root/dist/luahost-windows-x86_64.zip"
deps_root="$luahost_cache_root/deps-windows"

# Packages for building; the smoke suite's tools come with --with-test-tools.
build_packages="g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 wine64 wine zip
  cmake ninja-build dpkg-dev pkg-config"
test_packages="xvfb xdotool x11-utils python3"
# Bump when the dependency recipe below changes: it is part of the cache path.
recipe=2

with_test_tools=0
game_icon="" game_exe="" game_formats=""
while (($#)); do
    arg=$1
    shift
    case $arg in
    --with-test-tools) with_test_tools=1 ;;
    --game)
        (($# >= 2)) || {
            printf 'build-windows.sh: --game takes an icon (.ico) and the program to make\n' >&2
            exit 2
        }
        game_icon=$(realpath -- "$1") game_exe=$(realpath -m -- "$2")
        shift 2
        ;;
    --formats)
        [[ ${1:-} =~ ^[A-Z0-9]+([\ ,][A-Z0-9]+)*$ ]] || {
            printf 'build-windows.sh: --formats takes format names, e.g. "PNG BMP GIF"\n' >&2
            exit 2
        }
        game_formats=${1//,/ }
        shift
        ;;
    -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
    *)
        printf 'build-windows.sh: unknown argument %s (try --help)\n' "$arg" >&2
        exit 2
        ;;
    esac
done

t_script=$SECONDS
die() { luahost_die "$@"; }
log() { luahost_log "$@"; }

# ------------------------------------------------------------------ packages
step_packages() {
    local list=$build_packages
    ((with_test_tools)) && list="$list $test_packages"
    local -a wanted
    read -r -d '' -a wanted <<<"$list" || true
    luahost_apt_install "${wanted[@]}"
    log "tools: ${#wanted[@]} Debian packages in place"
}

# -------------------------------------------------------------- dependencies
step_deps() {
    luahost_cached "$deps_root/current-r$recipe" "$deps_root/.lock" "${LUAHOST_WINDOWS_REBUILD:-0}" \
        build_deps lib/libraylib.a lib/libglfw3.a lib/liblua5.4.a include/raylib.h \
        include/lua5.4/lua.hpp lib/pkgconfig/lua5.4.pc lib/cmake/raylib/raylib-config.cmake
    deps=$luahost_prefix
}

# GLFW, raylib and Lua cross-built into a new prefix (luahost_cached's builder)
build_deps() {
    local t0 work="$deps_root/work"
    local glfw_suite=${LUAHOST_GLFW_SUITE:-trixie}
    local raylib_suite=${LUAHOST_RAYLIB_SUITE:-sid}
    local lua_suite=${LUAHOST_LUA_SUITE:-bookworm}
    rm -rf "$work"
    mkdir -p "$work/logs"

    t0=$SECONDS
    log "dependencies: fetching and unpacking glfw3/$glfw_suite raylib/$raylib_suite lua5.4/$lua_suite ..."
    local fetched glfw_dsc raylib_dsc lua_dsc
    fetched=$(luahost_fetch_sources "$work" "$work/logs/apt.log" \
        "glfw3/$glfw_suite" "raylib/$raylib_suite" "lua5.4/$lua_suite") ||
        die "step 'fetch sources' (see above)"
    glfw_dsc=$(awk '$1=="glfw3" {print $2}' <<<"$fetched")
    raylib_dsc=$(awk '$1=="raylib" {print $2}' <<<"$fetched")
    lua_dsc=$(awk '$1=="lua5.4" {print $2}' <<<"$fetched")
    local glfw_ver raylib_ver lua_ver
    glfw_ver=$(dsc_version "$glfw_dsc")
    raylib_ver=$(dsc_version "$raylib_dsc")
    lua_ver=$(dsc_version "$lua_dsc")
    log "  got glfw3 $(dsc_full "$glfw_dsc"), raylib $(dsc_full "$raylib_dsc"), lua5.4 $(dsc_full "$lua_dsc") in $((SECONDS - t0)) s"
    [[ $raylib_ver =~ ^6\. ]] ||
        die "step 'version check': raylib source package is $raylib_ver, this recipe builds 6.x (set LUAHOST_RAYLIB_SUITE)"
    [[ $glfw_ver =~ ^3\.([4-9]|[1-9][0-9]) ]] ||
        die "step 'version check': glfw3 source package is $glfw_ver, raylib needs 3.x >= 3.4 (set LUAHOST_GLFW_SUITE)"
    [[ $lua_ver =~ ^5\.4\. ]] ||
        die "step 'version check': lua5.4 source package is $lua_ver, not 5.4.x (set LUAHOST_LUA_SUITE)"

    local prefix="$deps_root/raylib-$raylib_ver-glfw-$glfw_ver-lua-$lua_ver-r$recipe"
    rm -rf "$prefix"
    mkdir -p "$prefix/licenses"

    local -a gen=() cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DLUAHOST_WINDOWS_DEPS="$prefix"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
        -DBUILD_SHARED_LIBS=OFF)
    command -v ninja >/dev/null && gen=(-G Ninja)

    t0=$SECONDS
    log "dependencies: GLFW $glfw_ver for Windows (static) ..."
    luahost_run_logged "$work/logs/glfw.log" "'GLFW $glfw_ver configure'" \
        cmake -S "$work/src/glfw3" -B "$work/build/glfw" "${gen[@]}" "${cross[@]}" \
        -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
    luahost_run_progress "$work/logs/glfw.log" "GLFW $glfw_ver build" cmake --build "$work/build/glfw" -j"$luahost_jobs"
    luahost_run_logged "$work/logs/glfw.log" "'GLFW $glfw_ver install'" cmake --install "$work/build/glfw"
    log "  done in $((SECONDS - t0)) s"

    t0=$SECONDS
    log "dependencies: raylib $raylib_ver for Windows (static, desktop, external GLFW, a frame's wait asleep) ..."
    luahost_raylib_sleeping_wait "$work/src/raylib"
    luahost_run_logged "$work/logs/raylib.log" "'raylib $raylib_ver configure'" \
        cmake -S "$work/src/raylib" -B "$work/build/raylib" "${gen[@]}" "${cross[@]}" \
        -DPLATFORM=Desktop -DUSE_EXTERNAL_GLFW=ON -DBUILD_EXAMPLES=OFF
    luahost_run_progress "$work/logs/raylib.log" "raylib $raylib_ver build" cmake --build "$work/build/raylib" -j"$luahost_jobs"
    luahost_run_logged "$work/logs/raylib.log" "'raylib $raylib_ver install'" cmake --install "$work/build/raylib"
    log "  done in $((SECONDS - t0)) s"

    t0=$SECONDS
    log "dependencies: Lua $lua_ver for Windows (static library) ..."
    luahost_build_lua "$triple-gcc-posix" "$triple-ar" "$work/src/lua5.4" "$work/build/lua" "$prefix" \
        "$lua_ver" "$work/logs/lua.log" -Wall -Wextra
    log "  done in $((SECONDS - t0)) s"

    # Licence texts for the zip
    luahost_copy_licence "$work/src/glfw3" "$prefix/licenses/GLFW-LICENSE.txt" LICENSE.md COPYING.txt debian/copyright
    luahost_copy_licence "$work/src/raylib" "$prefix/licenses/raylib-LICENSE.txt" LICENSE LICENSE.md debian/copyright
    luahost_copy_licence "$work/src/lua5.4" "$prefix/licenses/Lua-LICENSE.txt" LICENSE COPYRIGHT debian/copyright

    {
        echo "raylib $raylib_ver, GLFW $glfw_ver, Lua $lua_ver (Debian $(dsc_full "$raylib_dsc"), $(dsc_full "$glfw_dsc"), $(dsc_full "$lua_dsc"))"
        echo "recipe $recipe, built $(date -u +%Y-%m-%dT%H:%M:%SZ) from $(luahost_debian_mirror) with $("$triple-gcc-posix" --version | head -n1)"
    } >"$prefix/.luahost-stamp"
    rm -rf "$work"
    luahost_prefix=$prefix
}

# ---------------------------------------------------------------------- host
# build_host <build dir> <target> <program> <raylib prefix> [cmake -D
# options]: the top-level CMake project with the cross toolchain,
# incrementally
build_host() {
    local dir=$1 target=$2 exe=$3 raylib_prefix=$4 t0=$SECONDS
    shift 4
    local logf="$dir/.configure.log"
    local -a gen=() args=(-S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
        -DLUAHOST_WINDOWS_DEPS="$deps" -DLUAHOST_TESTS=OFF
        # (named each time: a build folder keeps what it found in an earlier prefix)
        -Draylib_DIR="$raylib_prefix/lib/cmake/raylib" -Dglfw3_DIR="$deps/lib/cmake/glfw3" "$@")
    command -v ninja >/dev/null && gen=(-G Ninja)
    [[ -n ${CI:-} ]] && args+=(-DLUAHOST_WERROR=ON)
    mkdir -p "$dir"
    # The generator is fixed at the first configure
    [[ -f $dir/CMakeCache.txt ]] && gen=()
    if ! cmake "${gen[@]}" "${args[@]}" >"$logf" 2>&1; then
        tail -n 30 "$logf" | sed 's/^/    /' >&2
        die "step 'host configure' (cmake in $dir; full log: $logf)"
    fi
    logf="$dir/.build.log"
    : >"$logf"
    local -a piped=()
    { cmake --build "$dir" -j"$luahost_jobs" --target "$target" 2>&1 |
        luahost_progress "host: compiling $dir" "$logf"; piped=("${PIPESTATUS[@]}"); } || true
    if ((${piped[0]:-1} != 0)); then
        grep -E -B2 -A6 'error|Error' "$logf" | head -n 60 | sed 's/^/    /' >&2
        die "step 'host build' (compiling in $dir; full log: $logf)"
    fi
    [[ -f $dir/$exe ]] || die "step 'host build': $dir/$exe was not made"
    log "host: built $dir/$exe in $((SECONDS - t0)) s"
}

# DLLs that every Windows installation has
system_dll='^(kernel32|user32|gdi32|shell32|winmm|msvcrt|advapi32|ole32|oleaut32|opengl32|ws2_32|comdlg32|imm32|version|dwmapi|uxtheme|setupapi|hid|dinput8|xinput1_[34]|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'

# strip_checked <exe> <stripped copy>: the copy imports only DLLs that
# Windows ships; sets dlls to their names
strip_checked() {
    luahost_run_logged "$(dirname "$1")/.strip.log" "'strip'" "$triple-strip" -o "$2" "$1"
    local bad
    dlls=$("$triple-objdump" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [[ -n $dlls ]] || die "step 'DLL check': objdump lists no DLL at all in $2"
    bad=$(tr '[:upper:]' '[:lower:]' <<<"$dlls" | grep -Ev "$system_dll" | xargs || true)
    [[ -z $bad ]] || die "step 'DLL check': $2 needs DLLs that Windows does not ship: $bad"
}

step_zip() {
    local t0=$SECONDS stage="$build_dir/dist/luahost-windows-x86_64" dlls
    rm -rf "$build_dir/dist"
    mkdir -p "$stage/licenses" "$root/dist"
    strip_checked "$build_dir/luahost.exe" "$stage/luahost.exe"
    cp -r "$root/demo" "$stage/demo"
    # What the README links to, when it is there
    local d
    for d in docs examples; do
        [[ -d $root/$d ]] && cp -r "$root/$d" "$stage/$d"
    done
    [[ -f $root/README.md ]] || die "step 'zip': README.md is missing at the repository root"
    cp "$root/README.md" "$stage/README.md"
    cp "$deps"/licenses/*.txt "$stage/licenses/"
    rm -f "$zip_path"
    (cd "$build_dir/dist" && luahost_run_logged "$build_dir/.zip.log" "'zip'" zip -qr -X "$zip_path" luahost-windows-x86_64)
    log "zip: $zip_path ($(($(stat -c %s "$zip_path") / 1024)) KB; luahost.exe imports $(xargs <<<"$dlls")) in $((SECONDS - t0)) s"
}

# A game's program (scripts/export.sh): the windowed host with the icon
# $game_icon, lean (luahost_lean_host_args) with a raylib of the game's
# formats $game_formats only, stripped, to $game_exe, with the licences
# beside it in $game_exe's folder's licenses/. One game at a time per
# checkout.
step_game() {
    local dir="$root/build-windows-game" fd dlls formats=${game_formats:-$luahost_formats_all}
    luahost_raylib_lean "$deps_root/lean" "$formats" game \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DLUAHOST_WINDOWS_DEPS="$deps"
    luahost_lean_host_args "$formats"
    mkdir -p "$dir"
    exec {fd}>"$dir/.lock"
    flock "$fd"
    luahost_raylib_lean_in "$dir"
    build_host "$dir" luahost-game luahost-game.exe "$luahost_raylib_dir" -DLUAHOST_GAME_ICON="$game_icon" \
        "${luahost_lean_args[@]}"
    mkdir -p "$(dirname "$game_exe")/licenses"
    strip_checked "$dir/luahost-game.exe" "$game_exe"
    exec {fd}>&-
    cp "$deps"/licenses/*.txt "$(dirname "$game_exe")/licenses/"
    log "game: $game_exe ($(luahost_kb "$game_exe") KB for $formats, windowed; imports $(xargs <<<"$dlls"))"
}

step_packages
step_deps
if [[ -n $game_exe ]]; then
    step_game
else
    build_host "$build_dir" all luahost.exe "$deps"
    step_zip
fi
log "done in $((SECONDS - t_script)) s"
