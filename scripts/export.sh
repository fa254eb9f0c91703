#!/usr/bin/env bash
# export.sh -- makes a game shareable: a web page, a Windows zip and a Linux
# folder, in dist/<game>/.
#
#   scripts/export.sh path/to/game            all three
#   scripts/export.sh --only web path/to/game one of web, windows, linux
#                                             (repeat --only for more)
#   scripts/export.sh --out DIR path/to/game  into DIR instead of dist/<game>
#   scripts/export.sh --touch-pad LEFT,RIGHT,UP,DOWN,Z,X path/to/game
#                                             the page shows players with a
#                                             touch screen a pad: four
#                                             directions and two buttons that
#                                             hold the keys named (key.<NAME>:
#                                             letters, digits ZERO..NINE,
#                                             arrows, SPACE, ENTER, TAB,
#                                             BACKSPACE, ESCAPE, the shift,
#                                             control and alt keys)
#   scripts/export.sh --with-test-tools ...   also install what the export's
#                                             tests need (chromium, its driver,
#                                             selenium, debootstrap, Xvfb, ...)
#
#   scripts/export.sh --dry-run path/to/game  checks the game and prints the
#                                             name, the page's title, the
#                                             formats and the folder it would
#                                             use (name=, title=, formats=,
#                                             out= lines), building nothing
#
# <game> is the game's name: its _Id when main.lua's top level sets one that
# the host takes and that starts with a letter or digit, else the folder's
# name (letters, digits, '.', '_', '-'). The
# page's title, and the Linux desktop entry's name, is the window title the
# game's _Init sets (set.title), else <game>. Both are read by running
# main.lua's top level and _Init with the game's API standing in: nothing is
# drawn, loaded or saved, and a game that runs on for long there (a loop
# that waits for a key) keeps <game> as its title. The game's
# files are every file of the folder except hidden ones (names starting with
# '.'), screenshots (screenshotNNN.png) and its game tests (each
# tests/NAME.rec with its tests/NAME.out and tests/NAME-*.png): a player's
# copy needs none of them. A symbolic link to a file inside the folder is
# taken as that file; any other link stops the export, each one named.
# Before anything is written, every .lua file of those is compiled as
# text (as the host loads it); one that does not compile stops the export
# with its file and line. The game's icon.png (else luahost's icon,
# scripts/icon/luahost.png) is the icon of each. What it makes:
#
#   dist/<game>/web/            index.html, luahost.js, luahost.wasm, the
#                               game's files packed as game.data (+ its
#                               loader game.data.js), favicon.png, licenses/;
#                               relative names only, no server settings needed
#   dist/<game>/<game>-web.zip  that folder's contents, index.html at the top
#   dist/<game>/<game>-windows.zip
#                               <game>/<game>.exe (the static Windows host as
#                               a windowed program, no console, with the icon:
#                               scripts/build-windows.sh --game) beside the
#                               game's files and licenses/
#   dist/<game>/<game>-linux/   luahost (Lua, raylib, GLFW and the C++ runtime
#                               linked in; it needs only libX11, libc and libm,
#                               and loads libGL.so.1 at run time), play.sh
#                               (play.sh --install adds it to the desktop's
#                               menu), <game>.desktop, <game>.png, the game's
#                               files and licenses/
#   dist/<game>/<game>-linux.tar.gz
#
# The web engine's raylib and Lua (compiled with Debian's emscripten) are
# built once into
#   ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/deps-web/raylib-<v>-lua-<v>-r<recipe>
# and the host for the web from the project's CMakeLists.txt through
# emscripten's CMake wrapper (emcmake) into build-web/, incrementally; after
# that, packing a game is about a second. The Windows and Linux programs are
# lean, as the page's engine: the game's media formats only (and no sound
# when it has no sound file), no development mode, no debugger, optimised
# for size. Their raylib is built from raylib's source (fetched once into
# ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/raylib-src) once per set of
# formats, into deps/lean/ and deps-windows/lean/ there; the Linux host in
# build-export-linux/, the Windows one in build-windows-game/.
#
# Environment knobs:
#   LUAHOST_WEB_REBUILD=1       ignore the web dependencies' stamp; rebuild
#   LUAHOST_DEBIAN_MIRROR=URI   Debian mirror for the source packages
#   LUAHOST_RAYLIB_SUITE / LUAHOST_LUA_SUITE / LUAHOST_GLFW_SUITE
#                               suites (default sid / bookworm / trixie)
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
luahost_tag="export"
root=$luahost_root
web_deps_root="$luahost_cache_root/deps-web"
web_build="$root/build-web"
linux_build="$root/build-export-linux"
# Bump when the web dependency recipe below changes: it is part of the cache path.
web_recipe=3
# Libraries the Linux host may need from the player's system: GL, X11 and the
# C runtime (the C++ runtime is linked in)
linux_allowed_libs='^(libGL\.so\.1|libX11\.so\.6|libc\.so\.6|libm\.so\.6|ld-linux-x86-64\.so\.2)$'

export_packages="emscripten python3 zip lua5.4 cmake ninja-build pkg-config imagemagick
  desktop-file-utils"
test_packages="chromium chromium-driver python3-selenium debootstrap xvfb xdotool x11-utils
  icoutils"

targets=()
out=""
game=""
with_test_tools=0
touch_pad=null
dry_run=0
pad_key='([A-Z]|ZERO|ONE|TWO|THREE|FOUR|FIVE|SIX|SEVEN|EIGHT|NINE|LEFT|RIGHT|UP|DOWN|SPACE|ENTER|TAB|BACKSPACE|ESCAPE|(LEFT|RIGHT)_(SHIFT|CONTROL|ALT))'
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
    --touch-pad)
        [[ ${2:-} =~ ^$pad_key(,$pad_key){5}$ ]] || {
            printf 'export.sh: --touch-pad takes six key names, e.g. LEFT,RIGHT,UP,DOWN,Z,X (see --help)\n' >&2
            exit 2
        }
        touch_pad="[\"${2//,/\",\"}\"]"
        shift 2
        ;;
    --with-test-tools)
        with_test_tools=1
        shift
        ;;
    --dry-run)
        dry_run=1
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
log() { luahost_log "$@"; }
die() { luahost_die "$@"; }
run_logged() { luahost_run_logged "$@"; }
kb() { luahost_kb "$1"; }

[[ -n $game ]] || die "no game folder given (scripts/export.sh path/to/game; --help)"
[[ -d $game ]] || die "no such folder: $game"
game=$(cd "$game" && pwd)
folder_name=$(basename "$game")
[[ -f $game/main.lua ]] || die "$game has no main.lua: the host would run an empty script"

# ------------------------------------------------------------------ packages
step_packages() {
    local list=$export_packages
    ((with_test_tools)) && list="$list $test_packages"
    local -a wanted
    read -r -d '' -a wanted <<<"$list" || true
    luahost_apt_install "${wanted[@]}"
}

# emscripten's node tools find their modules in Debian's node path whichever
# node is first on the PATH
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
file_packager=/usr/share/emscripten/tools/file_packager.py

# ------------------------------------------------------------- the game's files
# The game's files, NUL-separated, as ./path: no hidden files, no
# screenshots, and not its game tests (scripts/game-test.sh): each recording
# tests/NAME.rec with what it was compared with, tests/NAME.out and the
# pictures tests/NAME-*.png (and what a failed comparison left)
game_files() {
    local f rec skip
    local -a files=() recs=()
    while IFS= read -r -d '' f; do
        files+=("$f")
        [[ $f == ./tests/*.rec && $f != ./tests/*/* ]] && recs+=("${f%.rec}")
    done < <(cd "$game" && find . -mindepth 1 \( -name '.*' -prune \) -o \
        \( \( -type f -o -type l \) ! -regex '\./screenshot[0-9][0-9][0-9]\.png' -print0 \) | sort -z)
    for f in "${files[@]}"; do
        skip=0
        for rec in "${recs[@]}"; do
            case $f in
            "$rec.rec" | "$rec.out" | "$rec.actual.out" | "$rec"-*.png) skip=1 ;;
            esac
        done
        ((skip)) || printf '%s\0' "$f"
    done
}

# stage <dir>: copies the game's files there, a link as the file it names
# (check_links let through only links to files inside the game)
stage_game() {
    local dst=$1
    rm -rf "$dst"
    mkdir -p "$dst"
    (cd "$game" && game_files | xargs -0 -r cp -p -L --parents -t "$dst") ||
        die "step 'game files': copying $game failed"
}

# Symbolic links among the game's files: one to a file inside the game's
# folder is exported as that file under the link's name; any other (to a
# file or folder outside the game, to a folder, to nothing) would leave the
# export without what the game runs or with what it does not own, so each
# is named and nothing is exported
check_links() {
    local link target real bad=0
    real=$(cd "$game" && pwd -P)
    while IFS= read -r -d '' link; do
        target=$(cd "$game" && realpath -e -- "$link" 2>/dev/null) || target=""
        if [[ -z $target ]]; then
            printf '    %s: a link to nothing\n' "${link#./}" >&2
        elif [[ $target != "$real"/* ]]; then
            printf '    %s: a link to %s, outside the game'"'"'s folder\n' "${link#./}" "$target" >&2
        elif [[ ! -f $target ]]; then
            printf '    %s: a link to the folder %s (copy or move the folder into the game)\n' \
                "${link#./}" "${target#"$real"/}" >&2
        else
            continue
        fi
        bad=$((bad + 1))
    done < <(cd "$game" && find . -mindepth 1 \( -name '.*' -prune \) -o \( -type l -print0 \) | sort -z)
    ((bad == 0)) ||
        die "the game has $bad symbolic link(s) the export cannot follow (above): only links to files inside the game's folder are exported"
}

# The game's icon: its icon.png, else luahost's
icon=$root/scripts/icon/luahost.png
check_icon() {
    [[ -f $game/icon.png ]] || return 0
    [[ $(head -c 8 "$game/icon.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
        die "the game's icon.png is not a PNG image"
    icon=$game/icon.png
}

# Names the exports put beside the game's files
check_clashes() {
    local n
    for n in "$@"; do
        [[ ! -e $game/$n ]] || die "the game has a file named '$n', which the export puts beside its files; rename it"
    done
}

# Every .lua file the game ships compiles, as text, as the host loads it:
# Lua 5.4's own compiler (Debian's lua5.4, the Lua the host links) names each
# file that does not and the line where it stops
check_scripts() {
    local -a files=()
    local f report
    while IFS= read -r -d '' f; do
        files+=("${f#./}")
    done < <(cd "$game" && find . -mindepth 1 \( -name '.*' -prune \) -o \( \( -type f -o -type l \) -name '*.lua' -print0 \) | sort -z)
    # The checker comes on standard input; the file names are its arguments
    if ! report=$(cd "$game" && lua5.4 - "${files[@]}" 2>&1 <<'EOF'
local failed = 0
for _, name in ipairs(arg) do
  local ok, err = loadfile(name, "t")
  if not ok then
    failed = failed + 1
    -- A syntax error names its file and line; a binary chunk's refusal not
    if err:sub(1, #name + 1) ~= name .. ":" then err = name .. ": " .. err end
    io.stderr:write(err, "\n")
  end
end
os.exit(failed == 0)
EOF
    ); then
        printf '%s\n' "$report" | sed 's/^/    /' >&2
        die "the game does not compile (${report%%$'\n'*}); nothing was exported"
    fi
    log "scripts: ${#files[@]} .lua files compile"
}

# ------------------------------------------------------------- the names
# The game's _Id and the title its _Init sets, as two lines "id=..." and
# "title=..." (empty when not set): main.lua's top level, then _Init, run by
# Debian's lua5.4 with what the host opens for a game (the base library
# without the file functions beyond dofile and loadfile of text in the
# game's folder, string, table, math) and the API tables standing in: every
# function of theirs does nothing and gives nothing back, but set.title,
# which is kept. A run that goes on for long is cut short (an instruction
# count, and a time limit for the process).
read_names() {
    (cd "$game" && timeout -k 2 20 lua5.4 - 2>/dev/null <<'EOF'
local title
local function api(table_name)
  return setmetatable({}, {__index = function(_, field)
    if table_name == "set" and field == "title" then
      return function(text)
        local t = type(text)
        if t == "string" or t == "number" then title = tostring(text):match("^[^%z]*") end
      end
    end
    return function() end
  end})
end
local env = {}
for _, k in ipairs({"assert", "error", "getmetatable", "ipairs", "next", "pairs", "pcall",
                    "rawequal", "rawget", "rawlen", "rawset", "select", "setmetatable",
                    "tonumber", "tostring", "type", "xpcall", "_VERSION"}) do
  env[k] = _G[k]
end
env.string, env.table, env.math, env._G = string, table, math, env
env.print = function() end
env.load = function(chunk, name, _, e) return load(chunk, name, "t", e or env) end
env.loadfile = function(name, _, e) return loadfile(name, "t", e or env) end
env.dofile = function(name) return assert(loadfile(name, "t", env))() end
local function run(f)
  local co = coroutine.create(f)
  debug.sethook(co, function() error("ran too long", 0) end, "", 20000000)
  coroutine.resume(co)
end
local main = loadfile("main.lua", "t", env)
if main then run(main) end
local id = rawget(env, "_Id")
for _, t in ipairs({"draw", "load", "key", "mouse", "gamepad", "set", "get", "store", "sound",
                    "music", "camera"}) do
  rawset(env, t, api(t))
end
local init = rawget(env, "_Init")
if type(init) == "function" then run(init) end
io.write("id=", type(id) == "string" and (id:gsub("%c", "?")) or "", "\n")
io.write("title=", title and (title:gsub("%c", " ")):sub(1, 200) or "", "\n")
EOF
    ) || true
}

# Sets name (the files' name), name_from, title and title_from
find_names() {
    local names id
    names=$(read_names)
    id=$(sed -n 's/^id=//p' <<<"$names" | head -n1)
    title=$(sed -n 's/^title=//p' <<<"$names" | head -n1)
    title=$(sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$title")
    name=$folder_name name_from="the folder's name"
    if [[ -n $id ]]; then
        # The names the host takes as _Id (not one Windows keeps for a
        # device) that start with a letter or a digit
        local stem=${id%%.*}
        if [[ $id =~ ^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$ && $id != *. &&
            ! ${stem,,} =~ ^(con|prn|aux|nul|com[0-9]|lpt[0-9])$ ]]; then
            name=$id name_from="_Id"
        else
            log "note: _Id '$id' is not a name the files can take (1 to 64 letters, digits, '.', '_', '-', starting with a letter or digit, no device name of Windows); they take the folder's name"
        fi
    fi
    [[ $name =~ ^[A-Za-z0-9][A-Za-z0-9._-]*$ ]] ||
        die "the game folder's name '$name' is used for the files made; use letters, digits, '.', '_' and '-' only (or set _Id in main.lua)"
    title_from="_Init's set.title"
    [[ -n $title ]] || title=$name title_from="the game's name"
}

# html_text TEXT: TEXT with the characters HTML gives a meaning escaped
html_text() {
    sed "s/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/\"/\&quot;/g; s/'/\&#39;/g" <<<"$1"
}

# ------------------------------------------------------ web dependencies
step_web_deps() {
    luahost_cached "$web_deps_root/current-r$web_recipe" "$web_deps_root/.lock" "${LUAHOST_WEB_REBUILD:-0}" \
        build_web_deps lib/libraylib.a lib/liblua5.4.a lib/pkgconfig/lua5.4.pc include/raylib.h \
        raylib-src/src/Makefile raylib-src/glfw-shim/glfw_missing.c \
        include/lua5.4/lua.hpp licenses/raylib-LICENSE.txt licenses/Lua-LICENSE.txt licenses/GLFW-LICENSE.txt
    web_deps=$luahost_prefix
}

# raylib and Lua for the web into a new prefix (luahost_cached's builder)
build_web_deps() {
    local t0 work="$web_deps_root/work"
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
    cat >"$shim/GLFW/glfw3.h" <<'EOT'
#pragma once
#include_next <GLFW/glfw3.h>
typedef void (*GLFWwindowcontentscalefun)(GLFWwindow*, float, float);
GLFWAPI void glfwSetWindowAttrib(GLFWwindow* window, int attrib, int value);
GLFWAPI GLFWwindowcontentscalefun glfwSetWindowContentScaleCallback(GLFWwindow* window,
                                                                    GLFWwindowcontentscalefun callback);
EOT
    cat >"$shim/glfw_missing.c" <<'EOT'
#include <GLFW/glfw3.h>
void glfwSetWindowAttrib(GLFWwindow* window, int attrib, int value) {
    (void)window, (void)attrib, (void)value;
}
GLFWwindowcontentscalefun glfwSetWindowContentScaleCallback(GLFWwindow* window,
                                                            GLFWwindowcontentscalefun callback) {
    (void)window, (void)callback;
    return 0;
}
EOT
    run_logged "$work/logs/raylib.log" "'raylib $raylib_ver for the web'" \
        make -C "$work/src/raylib/src" -j"$luahost_jobs" PLATFORM=PLATFORM_WEB \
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
    # The source stays, for the builds with a game's formats only (web_raylib)
    mkdir -p "$prefix/raylib-src"
    rm -f "$work/src/raylib/src"/*.o
    cp -r "$work/src/raylib/src" "$shim" "$prefix/raylib-src/"
    log "  done in $((SECONDS - t0)) s"

    t0=$SECONDS
    log "web dependencies: Lua $lua_ver for the web ..."
    echo '#define DEB_HOST_MULTIARCH "wasm32-emscripten"' >"$work/src/lua5.4/src/lua5.4-deb-multiarch.h"
    luahost_build_lua emcc emar "$work/src/lua5.4" "$work/build/lua" "$prefix" "$lua_ver" "$work/logs/lua.log"
    log "  done in $((SECONDS - t0)) s"

    luahost_copy_licence "$work/src/raylib" "$prefix/licenses/raylib-LICENSE.txt" LICENSE LICENSE.md debian/copyright
    luahost_copy_licence "$work/src/lua5.4" "$prefix/licenses/Lua-LICENSE.txt" LICENSE COPYRIGHT debian/copyright
    luahost_copy_licence "$work/src/glfw3" "$prefix/licenses/GLFW-LICENSE.txt" LICENSE.md COPYING.txt debian/copyright
    {
        echo "raylib $raylib_ver, Lua $lua_ver for the web (Debian $(dsc_full "$raylib_dsc"), $(dsc_full "$lua_dsc"))"
        echo "recipe $web_recipe, built $(date -u +%Y-%m-%dT%H:%M:%SZ) from $(luahost_debian_mirror) with $(emcc --version 2>/dev/null | sed -n 1p)"
        echo "GLFW licence from $(dsc_full "$glfw_dsc")"
    } >"$prefix/.luahost-stamp"
    rm -rf "$work"
    luahost_prefix=$prefix
}

# ------------------------------------------------------- the game's formats
# The media formats a game's programs are built with (raylib's names for
# them), from the extensions of the game's files: a page loads only the files
# packed into it, and a player's copy has only the game's files, so a format
# none of them has is dead weight (and with no sound file, so is raylib's
# audio module). Always in: stb_image's
# PNG, BMP and GIF (it reads each whatever the extension; the screenshot is a
# PNG). A glTF model's pictures are PNGs; an OBJ brings its MTL. Also in
# the default set of raylib and off here when no file has them: QOI DDS TTF
# FNT OBJ MTL IQM GLTF VOX M3D WAV OGG MP3 QOA XM MOD.
game_formats() {
    local -A on=([PNG]=1 [BMP]=1 [GIF]=1)
    local ext f list=""
    while IFS= read -r ext; do
        case $ext in
        qoi) on[QOI]=1 ;;
        dds) on[DDS]=1 ;;
        ttf | otf) on[TTF]=1 ;;
        fnt) on[FNT]=1 ;;
        obj) on[OBJ]=1 on[MTL]=1 ;;
        iqm) on[IQM]=1 ;;
        gltf | glb) on[GLTF]=1 ;;
        vox) on[VOX]=1 ;;
        m3d) on[M3D]=1 ;;
        wav) on[WAV]=1 ;;
        ogg) on[OGG]=1 ;;
        mp3) on[MP3]=1 ;;
        qoa) on[QOA]=1 ;;
        xm) on[XM]=1 ;;
        mod) on[MOD]=1 ;;
        esac
    done < <(game_files | tr '\0' '\n' | sed -n 's/.*\/[^/]*\.\([^./]*\)$/\1/p' |
        tr '[:upper:]' '[:lower:]' | sort -u)
    for f in $luahost_formats_all; do
        [[ -n ${on[$f]:-} ]] && list+="${list:+ }$f"
    done
    printf '%s\n' "$list"
}

# raylib for the web with the formats given only, built once per set from
# the source the web dependencies keep; sets web_raylib to its library
web_raylib_for() {
    local formats=$1 f
    local key=${formats// /-}
    local dir="$web_deps/formats/$key" src="$web_deps/raylib-src"
    web_raylib=$dir/libraylib.a
    [[ -f $web_raylib ]] && return 0
    local t0=$SECONDS work flags=""
    for f in $luahost_formats_all; do
        [[ " $formats " == *" $f "* ]] || flags+=" -DSUPPORT_FILEFORMAT_$f=0"
    done
    work=$(mktemp -d "$web_deps/formats.XXXXXX")
    cp -r "$src/src" "$work/src"
    mkdir -p "$work/out"
    run_logged "$work/raylib.log" "'raylib for the web with $formats'" \
        make -C "$work/src" -j"$luahost_jobs" PLATFORM=PLATFORM_WEB RAYLIB_RELEASE_PATH="$work/out" \
        EXTRA_INCLUDE_PATHS="-I$src/glfw-shim" "CUSTOM_CFLAGS=$flags"
    run_logged "$work/raylib.log" "'GLFW additions'" \
        emcc -O2 -I"$src/glfw-shim" -c "$src/glfw-shim/glfw_missing.c" -o "$work/out/glfw_missing.o"
    run_logged "$work/raylib.log" "'raylib archive'" \
        emar rs "$work/out/libraylib.web.a" "$work/out/glfw_missing.o"
    mkdir -p "$(dirname "$dir")"
    mv "$work/out/libraylib.web.a" "$work/libraylib.a"
    # Whole or not at all, also beside another export building the same set
    rm -rf "$work/src" "$work/out" "$work/raylib.log"
    mv -T "$work" "$dir" 2>/dev/null || rm -rf "$work"
    [[ -f $web_raylib ]] || die "step 'raylib for the web with $formats': no $web_raylib"
    log "web: raylib with $formats in $((SECONDS - t0)) s"
}

# ----------------------------------------------------- the Closure Compiler
# The engine's JavaScript is minified by Google's Closure Compiler, from npm
# at the version this emscripten (Debian's 3.1.6) was made with, installed
# once into the cache. Without it (offline, say) the page works the same,
# its engine about 20 KB bigger gzipped.
closure_version=20220104.0.0
web_closure=OFF
step_closure() {
    local dir="$luahost_cache_root/closure-$closure_version"
    local bin="$dir/node_modules/.bin/google-closure-compiler"
    if [[ ! -x $bin ]]; then
        local t0=$SECONDS work logf
        # Debian's npm, unless the node on the PATH brings its own
        command -v npm >/dev/null || luahost_apt_install npm
        work=$(mktemp -d "$luahost_cache_root/closure.XXXXXX")
        logf=$(mktemp -t luahost-npm.XXXXXX)
        log "web: the Closure Compiler $closure_version from npm ..."
        if (cd "$work" && npm install --no-audit --no-fund --no-save --prefix "$work" \
            "google-closure-compiler@$closure_version") >"$logf" 2>&1 &&
            "$work/node_modules/.bin/google-closure-compiler" --version >>"$logf" 2>&1; then
            mv -T "$work" "$dir" 2>/dev/null || rm -rf "$work"
            log "  done in $((SECONDS - t0)) s"
        else
            rm -rf "$work"
            log "  WARNING: npm could not install it (last lines of $logf below); the engine's JavaScript is not minified"
            tail -n 10 "$logf" | sed 's/^/    /' >&2
            return 0
        fi
        rm -f "$logf"
    fi
    export EM_CLOSURE_COMPILER=$bin
    web_closure=ON
}

# ------------------------------------------------------------ web engine
# The host from the same CMakeLists.txt as every other target, through
# emscripten's CMake wrapper, optimised for size (players download it); the
# engine's main loop is the browser's (one #ifdef __EMSCRIPTEN__ in
# Engine::Run)
step_web_engine() {
    local t0=$SECONDS
    local formats
    formats=$(game_formats)
    web_raylib_for "$formats"
    step_closure
    # The host's media checks for the same formats
    local -a gen=() args=(-S "$root" -B "$web_build" -DCMAKE_BUILD_TYPE=MinSizeRel
        -DLUAHOST_TESTS=OFF -DLUAHOST_DEBUGGER=OFF -DLUAHOST_DEV=OFF -DLUAHOST_WEB_DEPS="$web_deps" -DLUAHOST_WEB_RAYLIB="$web_raylib"
        "-DLUAHOST_FORMATS=${formats// /;}" -DLUAHOST_WEB_CLOSURE="$web_closure")
    command -v ninja >/dev/null && gen=(-G Ninja)
    [[ -f $web_build/CMakeCache.txt ]] && gen=()
    [[ -n ${CI:-} ]] && args+=(-DLUAHOST_WERROR=ON)
    mkdir -p "$web_build"
    run_logged "$web_build/.configure.log" "'web engine: configure'" emcmake cmake "${gen[@]}" "${args[@]}"
    luahost_run_progress "$web_build/.build.log" "web engine: build" \
        cmake --build "$web_build" -j"$luahost_jobs" --target luahost
    [[ -f $web_build/luahost.wasm && -f $web_build/luahost.js ]] ||
        die "step 'web engine': no luahost.js and luahost.wasm in $web_build"
    log "web engine for $formats: $web_build in $((SECONDS - t0)) s: luahost.wasm $(kb "$web_build/luahost.wasm") KB, luahost.js $(kb "$web_build/luahost.js") KB"
}

step_web_page() {
    local t0=$SECONDS web="$out/web" zipf="$out/$name-web.zip"
    rm -rf "$web" "$zipf"
    mkdir -p "$web/licenses"
    stage_game "$out/.stage-web"
    # The game's folder becomes /games/<its folder's name>, the working
    # directory, as the game's folder is on the desktop
    local logf
    logf=$(mktemp -t luahost-pack.XXXXXX)
    run_logged "$logf" "'pack the game'" \
        python3 "$file_packager" "$web/game.data" --preload "$out/.stage-web@/games/$folder_name" \
        --js-output="$web/game.data.js"
    rm -rf "$out/.stage-web" "$logf"
    cp "$web_build/luahost.js" "$web_build/luahost.wasm" "$web/"
    cp "$web_deps"/licenses/*.txt "$web/licenses/"
    [[ -f /usr/share/doc/emscripten/copyright ]] &&
        cp /usr/share/doc/emscripten/copyright "$web/licenses/emscripten-copyright.txt"
    cp "$icon" "$web/favicon.png"
    local page_title
    page_title=$(html_text "$title" | sed 's/[\\/&]/\\&/g')
    sed "s/@TITLE@/$page_title/g; s/@GAME@/$folder_name/g; s/@TOUCH_PAD@/$touch_pad/" \
        "$root/scripts/web/index.html" >"$web/index.html"
    (cd "$web" && zip -qr -X "$zipf" .)
    local gz
    gz=$(cat "$web"/luahost.js "$web"/luahost.wasm "$web"/game.data "$web"/game.data.js "$web"/index.html \
        "$web"/favicon.png |
        gzip -9 | wc -c)
    log "web: $web ($(du -sk "$web" | cut -f1) KB, $((gz / 1024)) KB gzipped), $zipf ($(kb "$zipf") KB) in $((SECONDS - t0)) s"
}

# ------------------------------------------------------------------ Windows
step_windows() {
    local t0=$SECONDS stage="$out/.stage-windows" zipf="$out/$name-windows.zip"
    rm -rf "$stage" "$zipf"
    stage_game "$stage/$name"
    # The icon in the sizes Explorer and the title bar ask for, square
    run_logged "$out/.windows.log" "'windows: icon'" convert "$icon" -background none -gravity center \
        -resize 256x256 -extent 256x256 -define icon:auto-resize=256,48,32,16 "$stage/icon.ico"
    log "windows: scripts/build-windows.sh --game ..."
    "$root/scripts/build-windows.sh" --game "$stage/icon.ico" "$stage/$name/$name.exe" \
        --formats "$(game_formats)" >&2 ||
        die "step 'windows: build-windows.sh' (see above)"
    rm -f "$stage/icon.ico" "$out/.windows.log"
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
    # raylib with the game's formats only (GLFW's headers from the set-up's)
    local formats
    formats=$(game_formats)
    luahost_raylib_lean "$luahost_cache_root/deps/lean" "$formats" linux \
        -DCMAKE_PREFIX_PATH="$LUAHOST_DEPS_PREFIX"
    luahost_raylib_lean_in "$linux_build"
    luahost_lean_host_args "$formats"
    local -a gen=() args=(-S "$root" -B "$linux_build" "${luahost_lean_args[@]}"
        -DCMAKE_PREFIX_PATH="$LUAHOST_DEPS_PREFIX"
        -Draylib_DIR="$luahost_raylib_dir/lib/cmake/raylib" -Dglfw3_DIR="$LUAHOST_DEPS_PREFIX/lib/cmake/glfw3"
        "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc")
    command -v ninja >/dev/null && gen=(-G Ninja)
    [[ -f $linux_build/CMakeCache.txt ]] && gen=()
    [[ -n ${CI:-} ]] && args+=(-DLUAHOST_WERROR=ON)
    PKG_CONFIG_PATH="$linux_build/lua-static" run_logged "$linux_build/.configure.log" \
        "'linux: configure'" cmake "${gen[@]}" "${args[@]}"
    luahost_run_progress "$linux_build/.build.log" "linux: build" cmake --build "$linux_build" -j"$luahost_jobs" --target luahost
    local needed bad
    needed=$(readelf -d "$linux_build/luahost" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    bad=$(grep -Ev "$linux_allowed_libs" <<<"$needed" || true)
    [[ -z $bad ]] || die "step 'linux: libraries': the host needs $(xargs <<<"$bad") beyond GL, X11 and the C runtime"

    local folder="$out/$name-linux" tarf="$out/$name-linux.tar.gz"
    rm -rf "$folder" "$tarf"
    stage_game "$folder"
    strip -o "$folder/luahost" "$linux_build/luahost"
    mkdir -p "$folder/licenses"
    [[ -n ${web_deps:-} ]] || step_web_deps
    cp "$web_deps"/licenses/*.txt "$folder/licenses/"
    cat >"$folder/play.sh" <<'EOF'
#!/bin/sh
# Runs the game: the host reads main.lua from the folder this script is in.
# Needs libGL.so.1 and libX11.so.6 (Debian: libgl1, libx11-6), as every
# desktop has; sound needs libasound.so.2 (libasound2).
#
#   ./play.sh --install   adds the game to the desktop's menu: its entry
#                         (@NAME@.desktop, pointing at this folder) and its
#                         icon under ~/.local/share
here=$(dirname "$(readlink -f "$0")")
cd "$here" || exit 1
if [ "${1:-}" = --install ]; then
    data=${XDG_DATA_HOME:-$HOME/.local/share}
    mkdir -p "$data/applications" "$data/icons/hicolor/256x256/apps" &&
        cp @NAME@.png "$data/icons/hicolor/256x256/apps/luahost-@NAME@.png" &&
        sed "s|^Exec=.*|Exec=\"$here/play.sh\"|" @NAME@.desktop >"$data/applications/luahost-@NAME@.desktop" ||
        exit 1
    echo "added to the menu: $data/applications/luahost-@NAME@.desktop"
    exit 0
fi
# The window's icon
export LUAHOST_WINDOW_ICON="$here/@NAME@.png"
exec ./luahost "$@"
EOF
    sed -i "s/@NAME@/$name/g" "$folder/play.sh"
    chmod +x "$folder/play.sh" "$folder/luahost"
    # A desktop entry that runs play.sh from the folder it lies in; its icon
    # is found by name once play.sh --install has put it in the icon theme
    run_logged "$out/.linux.log" "'linux: icon'" convert "$icon" -depth 8 PNG32:"$folder/$name.png"
    rm -f "$out/.linux.log"
    # (the title as a desktop entry's string: backslashes doubled)
    local desktop_title=${title//\\/\\\\}
    cat >"$folder/$name.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=$desktop_title
Comment=$desktop_title, a game made with luahost
Exec=sh -c "cd \\\\"\\\\\$(dirname \\\\"\\\\\$1\\\\")\\\\" && exec ./play.sh" sh %k
Icon=luahost-$name
Terminal=false
Categories=Game;
EOF
    desktop-file-validate "$folder/$name.desktop" >&2 || die "step 'linux: desktop entry': $name.desktop does not validate"
    tar -C "$out" -czf "$tarf" "$name-linux"
    log "linux: $folder (luahost $(kb "$folder/luahost") KB for $formats; $(du -sk "$folder" | cut -f1) KB in all; needs $(xargs <<<"$needed"), and libGL.so.1 at run time), $tarf ($(kb "$tarf") KB) in $((SECONDS - t0)) s"
}

# The game compiles and has its names; the names the exports put beside the
# game's files are free; all before anything is built
luahost_apt_install lua5.4
check_scripts
find_names
out=$(realpath -m -- "${out:-$root/dist/$name}")
case $out/ in "$game"/*) die "the output folder $out lies inside the game's folder" ;; esac
wants windows && check_clashes "$name.exe" licenses
wants linux && check_clashes luahost play.sh licenses "$name.desktop" "$name.png"
check_icon
check_links
log "name: $name (from $name_from); title: $title (from $title_from)"
if ((dry_run)); then
    printf 'name=%s\ntitle=%s\nformats=%s\nout=%s\n' "$name" "$title" "$(game_formats)" "$out"
    exit 0
fi
step_packages
mkdir -p "$out"
web_deps=""
if wants web; then
    step_web_deps
    step_web_engine
    step_web_page
fi
wants windows && step_windows
wants linux && step_linux
log "done in $((SECONDS - t_script)) s: $out"
