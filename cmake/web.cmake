# The web build, through emscripten's CMake wrapper:
#
#   emcmake cmake -S . -B build-web -DLUAHOST_WEB_DEPS=<prefix> -DLUAHOST_TESTS=OFF
#
# scripts/export.sh builds the prefix once (raylib for the web as
# lib/libraylib.a with include/raylib.h, Lua as lib/liblua5.4.a with its
# lua5.4.pc) and packs luahost.js and luahost.wasm with a game into a page.
set(LUAHOST_WEB_DEPS "" CACHE PATH "Prefix of the web builds of raylib and Lua")
foreach(need lib/libraylib.a include/raylib.h lib/pkgconfig/lua5.4.pc)
  if(NOT EXISTS "${LUAHOST_WEB_DEPS}/${need}")
    message(FATAL_ERROR "LUAHOST_WEB_DEPS (${LUAHOST_WEB_DEPS}) holds no ${need}: "
      "scripts/export.sh builds raylib and Lua for the web")
  endif()
endforeach()

# Lua's lua5.4.pc is looked up there only, and its library found there
list(APPEND CMAKE_FIND_ROOT_PATH ${LUAHOST_WEB_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} "${LUAHOST_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# raylib's web build has no CMake package of its own; GLFW, OpenGL ES and
# the rest are emscripten's
# (scripts/export.sh links a raylib built for the game's formats)
set(LUAHOST_WEB_RAYLIB "${LUAHOST_WEB_DEPS}/lib/libraylib.a" CACHE FILEPATH "raylib for the web")
add_library(raylib STATIC IMPORTED)
set_target_properties(raylib PROPERTIES
  IMPORTED_LOCATION ${LUAHOST_WEB_RAYLIB}
  INTERFACE_INCLUDE_DIRECTORIES ${LUAHOST_WEB_DEPS}/include
  INTERFACE_LINK_OPTIONS "-sUSE_GLFW=3")
set(raylib_deps "")

# The page's runtime: memory that grows, the file system the game's packed
# files are preloaded into, and IndexedDB behind /data for what it saves
# (set up before main by cmake/web/pre.js)
set(LUAHOST_WEB_LINK_OPTIONS -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=FS -sENVIRONMENT=web --pre-js ${CMAKE_SOURCE_DIR}/cmake/web/pre.js)
set(LUAHOST_WEB_LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/web/pre.js)

# The Closure Compiler makes the engine's JavaScript about a third smaller.
# emscripten runs the one EM_CLOSURE_COMPILER names in the environment of
# the build (scripts/export.sh installs it); its externs name what no page
# script defines but emscripten's code mentions.
option(LUAHOST_WEB_CLOSURE "Minify the engine's JavaScript with the Closure Compiler" OFF)
if(LUAHOST_WEB_CLOSURE)
  list(APPEND LUAHOST_WEB_LINK_OPTIONS --closure=1
    "--closure-args=--externs=${CMAKE_SOURCE_DIR}/cmake/web/closure-externs.js")
  list(APPEND LUAHOST_WEB_LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/web/closure-externs.js)
endif()
