#!/usr/bin/env bash
# build-windows.sh -- cross-builds the Windows x86-64 console program on Debian
# and packs dist/luahost-windows-x86_64.zip.
#
#   ./build-windows.sh                    build and pack
#   ./build-windows.sh --with-test-tools  also make sure the smoke suite's tools
#                                         (Xvfb, xdotool, xwininfo, python3) are in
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

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
triple=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
build_dir="$root/build-windows"
zip_path="$root/dist/luahost-windows-x86_64.zip"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/luahost"
deps_root="$cache_root/deps-windows"
jobs=$(nproc 2>/dev/null || echo 2)

# Packages for building; the smoke suite's tools come with --with-test-tools.
build_packages="g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 wine64 wine zip
  cmake ninja-build dpkg-dev pkg-config"
test_packages="xvfb xdotool x11-utils python3"
# Bump when the dependency recipe below changes: it is part of the cache path.
recipe=1

with_test_tools=0
for arg in "$@"; do
    case $arg in
    --with-test-tools) with_test_tools=1 ;;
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
log() { printf '[windows] %s\n' "$*" >&2; }
die() {
    printf '[windows] FAILED: %s\n' "$*" >&2
    exit 1
}
# run_logged <log file> <step name> command...: on failure the step's name and
# the log's tail
run_logged() {
    local logf=$1 what=$2
    shift 2
    if ! "$@" >>"$logf" 2>&1; then
        printf '[windows] FAILED: step %s; last lines of %s:\n' "$what" "$logf" >&2
        tail -n 40 "$logf" | sed 's/^/    /' >&2
        exit 1
    fi
}

# ------------------------------------------------------------------ packages
step_packages() {
    local t0=$SECONDS list=$build_packages
    ((with_test_tools)) && list="$list $test_packages"
    local -a wanted missing=()
    read -r -d '' -a wanted <<<"$list" || true
    local installed p
    installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
        awk '$2=="install" && $3=="ok" && $4=="installed" {print $1}' || true)
    for p in "${wanted[@]}"; do
        grep -qxF -- "$p" <<<"$installed" || missing+=("$p")
    done
    if ((${#missing[@]} == 0)); then
        log "tools: ${#wanted[@]} Debian packages in place"
        return
    fi
    if [[ $(id -u) != 0 ]]; then
        log "missing Debian packages: ${missing[*]}"
        log "not root; install them with:"
        printf '    sudo apt-get install -y --no-install-recommends %s\n' "${missing[*]}" >&2
        die "step 'tools': missing Debian packages"
    fi
    log "tools: installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    local aptlog
    aptlog=$(mktemp -t luahost-apt.XXXXXX)
    if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
        run_logged "$aptlog" "'tools: apt-get update'" apt-get update
    fi
    if ! apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}" >>"$aptlog" 2>&1; then
        log "  install failed; apt-get update and a second try"
        run_logged "$aptlog" "'tools: apt-get update'" apt-get update
        run_logged "$aptlog" "'tools: apt-get install'" \
            apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
    fi
    rm -f "$aptlog"
    log "  done in $((SECONDS - t0)) s"
}

# -------------------------------------------------------------- dependencies
# The prefix recorded by the last complete build, if its stamp and files are there
current_deps() {
    local current="$deps_root/current-r$recipe" pre need
    [[ ${LUAHOST_WINDOWS_REBUILD:-0} != 1 && -f $current ]] || return 1
    pre=$(<"$current")
    [[ -f $pre/.luahost-stamp ]] || return 1
    for need in lib/libraylib.a lib/libglfw3.a lib/liblua5.4.a include/raylib.h \
        include/lua5.4/lua.hpp lib/pkgconfig/lua5.4.pc lib/cmake/raylib/raylib-config.cmake; do
        [[ -f $pre/$need ]] || return 1
    done
    printf '%s\n' "$pre"
}

# shellcheck source=debian-source.sh
source "$root/scripts/debian-source.sh"

step_deps() {
    mkdir -p "$deps_root"
    if deps=$(current_deps); then
        log "dependencies: $(head -n1 "$deps/.luahost-stamp") (cached in $deps)"
        return
    fi
    # One cold build at a time; a second caller waits and then finds the stamp
    exec 9>"$deps_root/.lock"
    if ! flock -n 9; then
        log "another build-windows.sh is building the dependencies; waiting for it"
        flock 9
    fi
    if deps=$(current_deps); then
        log "dependencies: $(head -n1 "$deps/.luahost-stamp") (cached in $deps)"
        return
    fi

    local t_all=$SECONDS t0 work="$deps_root/work"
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
    run_logged "$work/logs/glfw.log" "'GLFW $glfw_ver configure'" \
        cmake -S "$work/src/glfw3" -B "$work/build/glfw" "${gen[@]}" "${cross[@]}" \
        -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
    run_logged "$work/logs/glfw.log" "'GLFW $glfw_ver build'" cmake --build "$work/build/glfw" -j"$jobs"
    run_logged "$work/logs/glfw.log" "'GLFW $glfw_ver install'" cmake --install "$work/build/glfw"
    log "  done in $((SECONDS - t0)) s"

    t0=$SECONDS
    log "dependencies: raylib $raylib_ver for Windows (static, desktop, external GLFW) ..."
    run_logged "$work/logs/raylib.log" "'raylib $raylib_ver configure'" \
        cmake -S "$work/src/raylib" -B "$work/build/raylib" "${gen[@]}" "${cross[@]}" \
        -DPLATFORM=Desktop -DUSE_EXTERNAL_GLFW=ON -DBUILD_EXAMPLES=OFF
    run_logged "$work/logs/raylib.log" "'raylib $raylib_ver build'" cmake --build "$work/build/raylib" -j"$jobs"
    run_logged "$work/logs/raylib.log" "'raylib $raylib_ver install'" cmake --install "$work/build/raylib"
    log "  done in $((SECONDS - t0)) s"

    t0=$SECONDS
    log "dependencies: Lua $lua_ver for Windows (static library) ..."
    build_lua "$work/src/lua5.4" "$work/build/lua" "$prefix" "$lua_ver" "$work/logs/lua.log"
    log "  done in $((SECONDS - t0)) s"

    # Licence texts for the zip
    copy_licence "$work/src/glfw3" "$prefix/licenses/GLFW-LICENSE.txt" LICENSE.md COPYING.txt debian/copyright
    copy_licence "$work/src/raylib" "$prefix/licenses/raylib-LICENSE.txt" LICENSE LICENSE.md debian/copyright
    copy_licence "$work/src/lua5.4" "$prefix/licenses/Lua-LICENSE.txt" LICENSE COPYRIGHT debian/copyright

    local need
    for need in lib/libraylib.a lib/libglfw3.a lib/liblua5.4.a include/raylib.h \
        include/lua5.4/lua.hpp lib/pkgconfig/lua5.4.pc lib/cmake/raylib/raylib-config.cmake; do
        [[ -f $prefix/$need ]] || die "step 'install check': $prefix/$need is missing (logs in $work/logs)"
    done
    {
        echo "raylib $raylib_ver, GLFW $glfw_ver, Lua $lua_ver (Debian $(dsc_full "$raylib_dsc"), $(dsc_full "$glfw_dsc"), $(dsc_full "$lua_dsc"))"
        echo "recipe $recipe, built $(date -u +%Y-%m-%dT%H:%M:%SZ) from $(luahost_debian_mirror) with $("$triple-gcc-posix" --version | head -n1)"
    } >"$prefix/.luahost-stamp"
    printf '%s\n' "$prefix" >"$deps_root/current-r$recipe.tmp"
    mv -f "$deps_root/current-r$recipe.tmp" "$deps_root/current-r$recipe"
    rm -rf "$work"
    deps=$prefix
    log "dependencies ready in $prefix (total $((SECONDS - t_all)) s)"
}

# build_lua <source> <build dir> <prefix> <version> <log>: the library as Lua's
# own makefile builds it (src/*.c minus the two programs, LUA_COMPAT_5_3), plus
# lua5.4.pc so the host's pkg-config lookup finds it
build_lua() {
    local src=$1 b=$2 prefix=$3 ver=$4 logf=$5
    mkdir -p "$b" "$prefix/include/lua5.4" "$prefix/lib/pkgconfig"
    local -a files=()
    local f
    for f in "$src"/src/*.c; do
        case ${f##*/} in lua.c | luac.c) ;; *) files+=("$f") ;; esac
    done
    ((${#files[@]} > 20)) || die "step 'Lua sources': only ${#files[@]} .c files in $src/src"
    # shellcheck disable=SC2016
    if ! printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
        'o="$1/$(basename "$2" .c).o"; exec "$0" -std=gnu99 -O2 -Wall -Wextra -DLUA_COMPAT_5_3 -c "$2" -o "$o"' \
        "$triple-gcc-posix" "$b" {} >>"$logf" 2>&1; then
        printf '[windows] FAILED: step %s; last lines of %s:\n' "'Lua $ver compile'" "$logf" >&2
        tail -n 40 "$logf" | sed 's/^/    /' >&2
        exit 1
    fi
    run_logged "$logf" "'Lua $ver archive'" "$triple-ar" rcs "$prefix/lib/liblua5.4.a" "$b"/*.o
    for f in lua.h luaconf.h lualib.h lauxlib.h lua.hpp; do
        [[ -f $src/src/$f ]] || die "step 'Lua headers': $src/src/$f is missing"
        cp "$src/src/$f" "$prefix/include/lua5.4/"
    done
    cat >"$prefix/lib/pkgconfig/lua5.4.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include/lua5.4
libdir=\${prefix}/lib

Name: Lua
Description: Lua $ver for Windows x86-64 (static)
Version: $ver
Libs: -L\${libdir} -llua5.4
Cflags: -I\${includedir}
EOF
}

# copy_licence <source dir> <target> <candidates...>: the first that exists
copy_licence() {
    local src=$1 dst=$2 c
    shift 2
    for c in "$@"; do
        if [[ -f $src/$c ]]; then
            cp "$src/$c" "$dst"
            return
        fi
    done
    die "step 'licences': none of $* in $src"
}

# ---------------------------------------------------------------------- host
step_host() {
    local t0=$SECONDS logf="$build_dir/.configure.log"
    local -a gen=() args=(-S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
        -DLUAHOST_WINDOWS_DEPS="$deps" -DLUAHOST_TESTS=OFF)
    command -v ninja >/dev/null && gen=(-G Ninja)
    [[ -n ${CI:-} ]] && args+=(-DLUAHOST_WERROR=ON)
    mkdir -p "$build_dir"
    # The generator is fixed at the first configure
    [[ -f $build_dir/CMakeCache.txt ]] && gen=()
    if ! cmake "${gen[@]}" "${args[@]}" >"$logf" 2>&1; then
        tail -n 30 "$logf" | sed 's/^/    /' >&2
        die "step 'host configure' (cmake in $build_dir; full log: $logf)"
    fi
    logf="$build_dir/.build.log"
    if ! cmake --build "$build_dir" -j"$jobs" >"$logf" 2>&1; then
        grep -E -B2 -A6 'error|Error' "$logf" | head -n 60 | sed 's/^/    /' >&2
        die "step 'host build' (compiling in $build_dir; full log: $logf)"
    fi
    [[ -f $build_dir/luahost.exe ]] || die "step 'host build': $build_dir/luahost.exe was not made"
    log "host: built $build_dir/luahost.exe in $((SECONDS - t0)) s"
}

# DLLs that every Windows installation has
system_dll='^(kernel32|user32|gdi32|shell32|winmm|msvcrt|advapi32|ole32|oleaut32|opengl32|ws2_32|comdlg32|imm32|version|dwmapi|uxtheme|setupapi|hid|dinput8|xinput1_[34]|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'

step_zip() {
    local t0=$SECONDS stage="$build_dir/dist/luahost-windows-x86_64"
    rm -rf "$build_dir/dist"
    mkdir -p "$stage/licenses" "$root/dist"
    run_logged "$build_dir/.zip.log" "'strip'" "$triple-strip" -o "$stage/luahost.exe" "$build_dir/luahost.exe"
    local dlls bad
    dlls=$("$triple-objdump" -p "$stage/luahost.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [[ -n $dlls ]] || die "step 'DLL check': objdump lists no DLL at all in luahost.exe"
    bad=$(tr 'A-Z' 'a-z' <<<"$dlls" | grep -Ev "$system_dll" || true)
    [[ -z $bad ]] || die "step 'DLL check': luahost.exe needs DLLs that Windows does not ship: $(echo $bad)"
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
    (cd "$build_dir/dist" && run_logged "$build_dir/.zip.log" "'zip'" zip -qr -X "$zip_path" luahost-windows-x86_64)
    log "zip: $zip_path ($(($(stat -c %s "$zip_path") / 1024)) KB; luahost.exe imports $(echo $dlls)) in $((SECONDS - t0)) s"
}

step_packages
step_deps
step_host
step_zip
log "done in $((SECONDS - t_script)) s"
