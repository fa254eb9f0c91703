#!/usr/bin/env bash
# export.sh -- makes a game shareable: a web page, a Windows zip and a Linux
# folder, in dist/<game>/.
#
#   scripts/export.sh path/to/game            all three
#   scripts/export.sh --only web path/to/game one of web, windows, linux
#                                             (repeat --only for more)
#   scripts/export.sh --out DIR path/to/game  into DIR instead of dist/<game>
#   scripts/export.sh --with-test-tools ...   also install what the export's
#                                             tests need (chromium, its driver,
#                                             selenium, debootstrap, Xvfb, ...)
#
# <game> is the folder's name (letters, digits, '.', '_', '-'). The game's
# files are every file of the folder except hidden ones (names starting with
# '.'), screenshots (screenshotNNN.png) and what a player's copy needs none
# of. What it makes:
#
#   dist/<game>/web/            index.html, luahost.js, luahost.wasm, the
#                               game's files packed as game.data (+ its
#                               loader game.data.js), licenses/
#   dist/<game>/<game>-web.zip  that folder's contents, index.html at the top
#   dist/<game>/<game>-windows.zip
#                               <game>/<game>.exe (the static Windows host,
#                               from scripts/build-windows.sh) beside the
#                               game's files and licenses/
#   dist/<game>/<game>-linux/   luahost (Lua, raylib, GLFW and the C++ runtime
#                               linked in; it needs only libX11, libc and libm,
#                               and loads libGL.so.1 at run time),
#                               play.sh, the game's files and licenses/
#   dist/<game>/<game>-linux.tar.gz
#
# The web engine (raylib for the web and Lua, compiled with Debian's
# emscripten) is built once into
#   ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/deps-web/raylib-<v>-lua-<v>-r<recipe>
# and the host's sources for the web into build-web/, again only when they
# change (a stamp of their contents); after that, packing a game is about a
# second. The Linux host is built in build-export-linux/.
#
# Environment knobs:
#   LUAHOST_WEB_REBUILD=1       ignore the web dependencies' stamp; rebuild
#   LUAHOST_DEBIAN_MIRROR=URI   Debian mirror for the source packages
#   LUAHOST_RAYLIB_SUITE / LUAHOST_LUA_SUITE / LUAHOST_GLFW_SUITE
#                               suites (default sid / bookworm / trixie)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/luahost"
web_deps_root="$cache_root/deps-web"
web_build="$root/build-web"
linux_build="$root/build-export-linux"
jobs=$(nproc 2>/dev/null || echo 2)
# Bump when the web dependency recipe below changes: it is part of the cache path.
web_recipe=1
# Libraries the Linux host may need from the player's system: GL, X11 and the
# C runtime (the C++ runtime is linked in)
linux_allowed_libs='^(libGL\.so\.1|libX11\.so\.6|libc\.so\.6|libm\.so\.6|ld-linux-x86-64\.so\.2)$'

export_packages="emscripten python3 zip"
test_packages="chromium chromium-driver python3-selenium debootstrap xvfb xdotool x11-utils"

targets=()
out=""
game=""
with_test_tools=0
while (($#)); do
    case $1 in
    --only)
        [[ ${2:-} =~ ^(web|windows|linux)$ ]] || {
            printf 'export.sh: --only takes web, windows or linux\n' >&2
            exit 2
        }
        targets+=("$2")
        shift 2
        ;;
    --out)
        [[ -n ${2:-} ]] || {
            printf 'export.sh: --out needs a folder\n' >&2
            exit 2
        }
        out=$2
        shift 2
        ;;
    --with-test-tools)
        with_test_tools=1
        shift
        ;;
    -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
    -*)
        printf 'export.sh: unknown option %s (try --help)\n' "$1" >&2
        exit 2
        ;;
    *)
        [[ -z $game ]] || {
            printf 'export.sh: one game folder at a time (got %s and %s)\n' "$game" "$1" >&2
            exit 2
        }
        game=$1
        shift
        ;;
    esac
done
((${#targets[@]})) || targets=(web windows linux)
wants() { [[ " ${targets[*]} " == *" $1 "* ]]; }

t_script=$SECONDS
log() { printf '[export] %s\n' "$*" >&2; }
die() {
    printf '[export] FAILED: %s\n' "$*" >&2
    exit 1
}
run_logged() {
    local logf=$1 what=$2
    shift 2
    if ! "$@" >>"$logf" 2>&1; then
        printf '[export] FAILED: step %s; last lines of %s:\n' "$what" "$logf" >&2
        tail -n 40 "$logf" | sed 's/^/    /' >&2
        exit 1
    fi
}
kb() { echo $((($(stat -c %s "$1") + 512) / 1024)); }

[[ -n $game ]] || die "no game folder given (scripts/export.sh path/to/game; --help)"
[[ -d $game ]] || die "no such folder: $game"
game=$(cd "$game" && pwd)
name=$(basename "$game")
[[ $name =~ ^[A-Za-z0-9][A-Za-z0-9._-]*$ ]] ||
    die "the game folder's name '$name' is used for the files made; use letters, digits, '.', '_' and '-' only"
[[ -f $game/main.lua ]] || die "$game has no main.lua: the host would run an empty script"
out=$(realpath -m -- "${out:-$root/dist/$name}")
case $out/ in "$game"/*) die "the output folder $out lies inside the game's folder" ;; esac

# ------------------------------------------------------------------ packages
step_packages() {
    local list=$export_packages
    wants windows && list="$list zip"
    ((with_test_tools)) && list="$list $test_packages"
    local -a wanted missing=()
    read -r -d '' -a wanted <<<"$list" || true
    local installed p
    installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
        awk '$2=="install" && $3=="ok" && $4=="installed" {print $1}' || true)
    for p in "${wanted[@]}"; do
        grep -qxF -- "$p" <<<"$installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    if [[ $(id -u) != 0 ]]; then
        log "missing Debian packages: ${missing[*]}"
        printf '    sudo apt-get install -y --no-install-recommends %s\n' "${missing[*]}" >&2
        die "step 'tools': missing Debian packages"
    fi
    local t0=$SECONDS aptlog
    log "tools: installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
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

# emscripten's node tools find their modules in Debian's node path whichever
# node is first on the PATH
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
file_packager=/usr/share/emscripten/tools/file_packager.py

# ------------------------------------------------------------- the game's files
# stage <dir>: copies the game's files there (no hidden files, no screenshots)
stage_game() {
    local dst=$1
    rm -rf "$dst"
    mkdir -p "$dst"
    (cd "$game" && find . -mindepth 1 \( -name '.*' -prune \) -o \
        \( -type f ! -regex '\./screenshot[0-9][0-9][0-9]\.png' -print0 \) |
        xargs -0 -r cp -p --parents -t "$dst") ||
        die "step 'game files': copying $game failed"
}

# Names the exports put beside the game's files
check_clashes() {
    local n
    for n in "$@"; do
        [[ ! -e $game/$n ]] || die "the game has a file named '$n', which the export puts beside its files; rename it"
    done
}

# ------------------------------------------------------ web dependencies
current_web_deps() {
    local current="$web_deps_root/current-r$web_recipe" pre need
    [[ ${LUAHOST_WEB_REBUILD:-0} != 1 && -f $current ]] || return 1
    pre=$(<"$current")
    [[ -f $pre/.luahost-stamp ]] || return 1
    for need in lib/libraylib.a lib/liblua.a include/raylib.h include/lua.hpp \
        licenses/raylib-LICENSE.txt licenses/Lua-LICENSE.txt licenses/GLFW-LICENSE.txt; do
        [[ -f $pre/$need ]] || return 1
    done
    printf '%s\n' "$pre"
}

# shellcheck source=debian-source.sh
source "$root/scripts/debian-source.sh"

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

step_web_deps() {
    mkdir -p "$web_deps_root"
    if web_deps=$(current_web_deps); then
        log "web dependencies: $(head -n1 "$web_deps/.luahost-stamp") (cached)"
        return
    fi
    exec 8>"$web_deps_root/.lock"
    if ! flock -n 8; then
        log "another export.sh is building the web dependencies; waiting for it"
        flock 8
    fi
    if web_deps=$(current_web_deps); then
        log "web dependencies: $(head -n1 "$web_deps/.luahost-stamp") (cached)"
        return
    fi
    local t_all=$SECONDS t0 work="$web_deps_root/work"
    local raylib_suite=${LUAHOST_RAYLIB_SUITE:-sid} lua_suite=${LUAHOST_LUA_SUITE:-bookworm}
    local glfw_suite=${LUAHOST_GLFW_SUITE:-trixie}
    rm -rf "$work"
    mkdir -p "$work/logs"
    t0=$SECONDS
    log "web dependencies: fetching raylib/$raylib_suite lua5.4/$lua_suite (and glfw3/$glfw_suite's licence) ..."
    local fetched raylib_dsc lua_dsc glfw_dsc
    fetched=$(luahost_fetch_sources "$work" "$work/logs/apt.log" \
        "raylib/$raylib_suite" "lua5.4/$lua_suite" "glfw3/$glfw_suite") ||
        die "step 'fetch sources' (see above)"
    raylib_dsc=$(awk '$1=="raylib" {print $2}' <<<"$fetched")
    lua_dsc=$(awk '$1=="lua5.4" {print $2}' <<<"$fetched")
    glfw_dsc=$(awk '$1=="glfw3" {print $2}' <<<"$fetched")
    local raylib_ver lua_ver
    raylib_ver=$(dsc_version "$raylib_dsc")
    lua_ver=$(dsc_version "$lua_dsc")
    log "  got raylib $(dsc_full "$raylib_dsc"), lua5.4 $(dsc_full "$lua_dsc") in $((SECONDS - t0)) s"
    [[ $raylib_ver =~ ^6\. ]] ||
        die "step 'version check': raylib source package is $raylib_ver, this recipe builds 6.x (set LUAHOST_RAYLIB_SUITE)"
    [[ $lua_ver =~ ^5\.4\. ]] ||
        die "step 'version check': lua5.4 source package is $lua_ver, not 5.4.x (set LUAHOST_LUA_SUITE)"

    local prefix="$web_deps_root/raylib-$raylib_ver-lua-$lua_ver-r$web_recipe"
    rm -rf "$prefix"
    mkdir -p "$prefix/lib" "$prefix/include" "$prefix/licenses"

    # raylib's web platform is written for GLFW 3.4; emscripten implements
    # 3.2.1, which lacks two functions that raylib calls only for resizable
    # and high-DPI windows. The page's window is neither: a header declares
    # them and an object defines them as doing nothing.
    t0=$SECONDS
    log "web dependencies: raylib $raylib_ver for the web ..."
    local shim="$work/glfw-shim"
    mkdir -p "$shim/GLFW" "$work/build/raylib"
    cat >"$shim/GLFW/glfw3.h" <<'EOF'
#pragma once
#include_next <GLFW/glfw3.h>
typedef void (*GLFWwindowcontentscalefun)(GLFWwindow*, float, float);
GLFWAPI void glfwSetWindowAttrib(GLFWwindow* window, int attrib, int value);
GLFWAPI GLFWwindowcontentscalefun glfwSetWindowContentScaleCallback(GLFWwindow* window,
                                                                    GLFWwindowcontentscalefun callback);
EOF
    cat >"$shim/glfw_missing.c" <<'EOF'
#include <GLFW/glfw3.h>
void glfwSetWindowAttrib(GLFWwindow* window, int attrib, int value) {
    (void)window, (void)attrib, (void)value;
}
GLFWwindowcontentscalefun glfwSetWindowContentScaleCallback(GLFWwindow* window,
                                                            GLFWwindowcontentscalefun callback) {
    (void)window, (void)callback;
    return 0;
}
EOF
    run_logged "$work/logs/raylib.log" "'raylib $raylib_ver for the web'" \
        make -C "$work/src/raylib/src" -j"$jobs" PLATFORM=PLATFORM_WEB \
        RAYLIB_RELEASE_PATH="$work/build/raylib" EXTRA_INCLUDE_PATHS="-I$shim"
    run_logged "$work/logs/raylib.log" "'GLFW additions'" \
        emcc -O2 -I"$shim" -c "$shim/glfw_missing.c" -o "$work/build/raylib/glfw_missing.o"
    run_logged "$work/logs/raylib.log" "'raylib archive'" \
        emar rs "$work/build/raylib/libraylib.web.a" "$work/build/raylib/glfw_missing.o"
    emar t "$work/build/raylib/libraylib.web.a" | grep -qx 'rcore.o' ||
        die "step 'raylib for the web': $work/build/raylib/libraylib.web.a holds no rcore.o"
    cp "$work/build/raylib/libraylib.web.a" "$prefix/lib/libraylib.a"
    cp "$work/src/raylib/src/raylib.h" "$work/src/raylib/src/raymath.h" "$work/src/raylib/src/rlgl.h" \
        "$prefix/include/"
    log "  done in $((SECONDS - t0)) s"

    t0=$SECONDS
    log "web dependencies: Lua $lua_ver for the web ..."
    local lsrc="$work/src/lua5.4/src" f
    echo '#define DEB_HOST_MULTIARCH "wasm32-emscripten"' >"$lsrc/lua5.4-deb-multiarch.h"
    local -a files=()
    for f in "$lsrc"/*.c; do
        case ${f##*/} in lua.c | luac.c) ;; *) files+=("$f") ;; esac
    done
    ((${#files[@]} > 20)) || die "step 'Lua sources': only ${#files[@]} .c files in $lsrc"
    mkdir -p "$work/build/lua"
    # shellcheck disable=SC2016
    if ! printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
        'exec emcc -std=gnu99 -O2 -DLUA_COMPAT_5_3 -c "$1" -o "$0/$(basename "$1" .c).o"' \
        "$work/build/lua" {} >>"$work/logs/lua.log" 2>&1; then
        tail -n 40 "$work/logs/lua.log" | sed 's/^/    /' >&2
        die "step 'Lua $lua_ver for the web'"
    fi
    run_logged "$work/logs/lua.log" "'Lua archive'" emar rcs "$prefix/lib/liblua.a" "$work/build/lua"/*.o
    for f in lua.h luaconf.h lualib.h lauxlib.h lua.hpp lua5.4-deb-multiarch.h; do
        cp "$lsrc/$f" "$prefix/include/"
    done
    log "  done in $((SECONDS - t0)) s"

    copy_licence "$work/src/raylib" "$prefix/licenses/raylib-LICENSE.txt" LICENSE LICENSE.md debian/copyright
    copy_licence "$work/src/lua5.4" "$prefix/licenses/Lua-LICENSE.txt" LICENSE COPYRIGHT debian/copyright
    copy_licence "$work/src/glfw3" "$prefix/licenses/GLFW-LICENSE.txt" LICENSE.md COPYING.txt debian/copyright
    {
        echo "raylib $raylib_ver, Lua $lua_ver for the web (Debian $(dsc_full "$raylib_dsc"), $(dsc_full "$lua_dsc"))"
        echo "recipe $web_recipe, built $(date -u +%Y-%m-%dT%H:%M:%SZ) from $(luahost_debian_mirror) with $(emcc --version 2>/dev/null | sed -n 1p)"
        echo "GLFW licence from $(dsc_full "$glfw_dsc")"
    } >"$prefix/.luahost-stamp"
    printf '%s\n' "$prefix" >"$web_deps_root/current-r$web_recipe.tmp"
    mv -f "$web_deps_root/current-r$web_recipe.tmp" "$web_deps_root/current-r$web_recipe"
    rm -rf "$work"
    web_deps=$prefix
    log "web dependencies ready in $prefix (total $((SECONDS - t_all)) s)"
}

# ------------------------------------------------------------ web engine
# The host's own sources, compiled unchanged; the engine's main loop is the
# browser's (one #ifdef __EMSCRIPTEN__ in Engine::Run)
web_cxxflags=(-std=c++20 -O2 -Wall -Wextra)
web_ldflags=(-O2 -sUSE_GLFW=3 -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=FS -sENVIRONMENT=web)

step_web_engine() {
    local t0=$SECONDS stamp f
    [[ -n ${CI:-} ]] && web_cxxflags+=(-Werror)
    # Boost's headers, and no other header of the build machine's system
    mkdir -p "$web_build/include"
    [[ -d /usr/include/boost ]] && ln -sfn /usr/include/boost "$web_build/include/boost"
    stamp=$({
        printf '%s\n' "$web_deps" "${web_cxxflags[*]}" "${web_ldflags[*]}" "$(emcc --version 2>/dev/null | sed -n 1p)"
        for f in "$root"/src/*.cpp "$root"/src/*.h "$root"/src/*/*.cpp "$root"/src/*/*.h; do
            printf '%s ' "${f##*/}"
            sha256sum <"$f"
        done
    } | sha256sum | cut -d' ' -f1)
    if [[ -f $web_build/luahost.wasm && -f $web_build/luahost.js &&
        $(cat "$web_build/.stamp" 2>/dev/null) == "$stamp" ]]; then
        log "web engine: up to date in $web_build"
        return
    fi
    log "web engine: compiling the host for the web ..."
    rm -f "$web_build/.stamp"
    mkdir -p "$web_build/obj"
    rm -f "$web_build"/obj/*.o
    local logf="$web_build/build.log"
    : >"$logf"
    # shellcheck disable=SC2016
    if ! printf '%s\n' "$root"/src/*.cpp "$root"/src/*/*.cpp | xargs -P "$jobs" -I{} sh -c \
        'f=$1; shift; exec em++ "$@" -c "$f" -o "$0/obj/$(basename "$f" .cpp).o"' \
        "$web_build" {} "${web_cxxflags[@]}" -I"$root/src" -I"$web_deps/include" \
        -isystem "$web_build/include" >>"$logf" 2>&1; then
        grep -E -B2 -A6 'error' "$logf" | head -n 60 | sed 's/^/    /' >&2
        die "step 'web engine: compile' (full log: $logf)"
    fi
    run_logged "$logf" "'web engine: link'" em++ "${web_ldflags[@]}" "$web_build"/obj/*.o \
        "$web_deps/lib/libraylib.a" "$web_deps/lib/liblua.a" -o "$web_build/luahost.js"
    echo "$stamp" >"$web_build/.stamp"
    log "  built in $((SECONDS - t0)) s: luahost.wasm $(kb "$web_build/luahost.wasm") KB, luahost.js $(kb "$web_build/luahost.js") KB"
}

step_web_page() {
    local t0=$SECONDS web="$out/web" zipf="$out/$name-web.zip"
    rm -rf "$web" "$zipf"
    mkdir -p "$web/licenses"
    stage_game "$out/.stage-web"
    # The game's folder becomes /games/<game>, the working directory
    local logf
    logf=$(mktemp -t luahost-pack.XXXXXX)
    run_logged "$logf" "'pack the game'" \
        python3 "$file_packager" "$web/game.data" --preload "$out/.stage-web@/games/$name" \
        --js-output="$web/game.data.js"
    rm -rf "$out/.stage-web" "$logf"
    cp "$web_build/luahost.js" "$web_build/luahost.wasm" "$web/"
    cp "$web_deps"/licenses/*.txt "$web/licenses/"
    [[ -f /usr/share/doc/emscripten/copyright ]] &&
        cp /usr/share/doc/emscripten/copyright "$web/licenses/emscripten-copyright.txt"
    sed "s/@GAME@/$name/g" "$root/scripts/web/index.html" >"$web/index.html"
    (cd "$web" && zip -qr -X "$zipf" .)
    local gz
    gz=$(cat "$web"/luahost.js "$web"/luahost.wasm "$web"/game.data "$web"/game.data.js "$web"/index.html |
        gzip -9 | wc -c)
    log "web: $web ($(du -sk "$web" | cut -f1) KB, $((gz / 1024)) KB gzipped), $zipf ($(kb "$zipf") KB) in $((SECONDS - t0)) s"
}

# ------------------------------------------------------------------ Windows
step_windows() {
    local t0=$SECONDS
    log "windows: scripts/build-windows.sh ..."
    "$root/scripts/build-windows.sh" >&2 || die "step 'windows: build-windows.sh' (see above)"
    local zip_in="$root/dist/luahost-windows-x86_64.zip" stage="$out/.stage-windows"
    local zipf="$out/$name-windows.zip"
    rm -rf "$stage" "$zipf"
    stage_game "$stage/$name"
    mkdir -p "$stage/unzipped"
    (cd "$stage/unzipped" && unzip -q "$zip_in" 'luahost-windows-x86_64/luahost.exe' \
        'luahost-windows-x86_64/licenses/*') || die "step 'windows': unzipping $zip_in"
    mv "$stage/unzipped/luahost-windows-x86_64/luahost.exe" "$stage/$name/$name.exe"
    mv "$stage/unzipped/luahost-windows-x86_64/licenses" "$stage/$name/licenses"
    rm -rf "$stage/unzipped"
    (cd "$stage" && zip -qr -X "$zipf" "$name")
    rm -rf "$stage"
    log "windows: $zipf ($(kb "$zipf") KB) in $((SECONDS - t0)) s"
}

# -------------------------------------------------------------------- Linux
step_linux() {
    local t0=$SECONDS
    # raylib and GLFW: the static libraries that setup.sh builds
    # shellcheck source=setup.sh
    source "$root/scripts/setup.sh" || die "step 'linux: set-up' (see above)"
    [[ -n ${LUAHOST_DEPS_PREFIX:-} ]] ||
        die "step 'linux': the system's raylib is in use; the export links raylib statically (LUAHOST_SETUP_REBUILD=1 scripts/setup.sh builds it)"
    # Lua: Debian's static library, found by a pkg-config file of our own
    local lua_a
    lua_a=$(compgen -G '/usr/lib/*/liblua5.4.a' | head -n1 || true)
    [[ -n $lua_a ]] || die "step 'linux': no static Lua library (/usr/lib/<arch>/liblua5.4.a from liblua5.4-dev)"
    mkdir -p "$linux_build/lua-static"
    ln -sfn "$lua_a" "$linux_build/lua-static/liblua5.4.a"
    cat >"$linux_build/lua-static/lua5.4.pc" <<EOF
Name: Lua
Description: Lua 5.4, linked statically
Version: $(pkg-config --modversion lua5.4)
Libs: -L$linux_build/lua-static -llua5.4
Cflags: $(pkg-config --cflags lua5.4)
EOF
    local -a gen=() args=(-S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release
        -DLUAHOST_TESTS=OFF -DCMAKE_PREFIX_PATH="$LUAHOST_DEPS_PREFIX"
        "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc")
    command -v ninja >/dev/null && gen=(-G Ninja)
    [[ -f $linux_build/CMakeCache.txt ]] && gen=()
    [[ -n ${CI:-} ]] && args+=(-DLUAHOST_WERROR=ON)
    PKG_CONFIG_PATH="$linux_build/lua-static" run_logged "$linux_build/.configure.log" \
        "'linux: configure'" cmake "${gen[@]}" "${args[@]}"
    run_logged "$linux_build/.build.log" "'linux: build'" cmake --build "$linux_build" -j"$jobs" --target luahost
    local needed bad
    needed=$(readelf -d "$linux_build/luahost" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    bad=$(grep -Ev "$linux_allowed_libs" <<<"$needed" || true)
    [[ -z $bad ]] || die "step 'linux: libraries': the host needs $(echo $bad) beyond GL, X11 and the C runtime"

    local folder="$out/$name-linux" tarf="$out/$name-linux.tar.gz"
    rm -rf "$folder" "$tarf"
    stage_game "$folder"
    strip -o "$folder/luahost" "$linux_build/luahost"
    mkdir -p "$folder/licenses"
    if [[ ${web_deps:-} == "" ]]; then web_deps=$(current_web_deps) || step_web_deps; fi
    cp "$web_deps"/licenses/*.txt "$folder/licenses/"
    cat >"$folder/play.sh" <<'EOF'
#!/bin/sh
# Runs the game: the host reads main.lua from the folder this script is in.
# Needs libGL.so.1 and libX11.so.6 (Debian: libgl1, libx11-6), as every
# desktop has; sound needs libasound.so.2 (libasound2).
cd "$(dirname "$(readlink -f "$0")")" || exit 1
exec ./luahost "$@"
EOF
    chmod +x "$folder/play.sh" "$folder/luahost"
    tar -C "$out" -czf "$tarf" "$name-linux"
    log "linux: $folder ($(du -sk "$folder" | cut -f1) KB; needs $(echo $needed), and libGL.so.1 at run time), $tarf ($(kb "$tarf") KB) in $((SECONDS - t0)) s"
}

# Names the exports put beside the game's files, checked before anything is built
wants windows && check_clashes "$name.exe" licenses
wants linux && check_clashes luahost play.sh licenses
mkdir -p "$out"
step_packages
web_deps=""
if wants web; then
    step_web_deps
    step_web_engine
    step_web_page
fi
wants windows && step_windows
wants linux && step_linux
log "done in $((SECONDS - t_script)) s: $out"
