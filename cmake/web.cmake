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
add_library(raylib STATIC IMPORTED)
set_target_properties(raylib PROPERTIES
  IMPORTED_LOCATION ${LUAHOST_WEB_DEPS}/lib/libraylib.a
  INTERFACE_INCLUDE_DIRECTORIES ${LUAHOST_WEB_DEPS}/include
  INTERFACE_LINK_OPTIONS "-sUSE_GLFW=3")
set(raylib_deps "")

# The page's runtime: memory that grows, the file system the game's packed
# files are preloaded into, and IndexedDB behind /data for what it saves
set(LUAHOST_WEB_LINK_OPTIONS -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=FS -sENVIRONMENT=web)
