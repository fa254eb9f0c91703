# Toolchain for Windows x86-64 with Debian's mingw-w64 cross compilers.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DLUAHOST_WINDOWS_DEPS=<prefix of the cross-built raylib, GLFW and Lua> ...
#
# The -posix compilers are preferred: their thread model gives std::thread and
# std::mutex, which the default (win32) one does not. Libraries, headers,
# CMake packages and pkg-config files come only from the mingw sysroot and
# LUAHOST_WINDOWS_DEPS, never from the Linux system.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUAHOST_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(LUAHOST_MINGW_CC NAMES ${LUAHOST_MINGW_TRIPLE}-gcc-posix ${LUAHOST_MINGW_TRIPLE}-gcc)
find_program(LUAHOST_MINGW_CXX NAMES ${LUAHOST_MINGW_TRIPLE}-g++-posix ${LUAHOST_MINGW_TRIPLE}-g++)
find_program(LUAHOST_MINGW_RC NAMES ${LUAHOST_MINGW_TRIPLE}-windres)
if(NOT LUAHOST_MINGW_CC OR NOT LUAHOST_MINGW_CXX)
  message(FATAL_ERROR "no ${LUAHOST_MINGW_TRIPLE} compilers on the PATH "
    "(Debian: apt-get install g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64)")
endif()
set(CMAKE_C_COMPILER ${LUAHOST_MINGW_CC})
set(CMAKE_CXX_COMPILER ${LUAHOST_MINGW_CXX})
if(LUAHOST_MINGW_RC)
  set(CMAKE_RC_COMPILER ${LUAHOST_MINGW_RC})
endif()

# The prefix of the cross-built dependencies; try_compile projects see it too
set(LUAHOST_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows builds of raylib, GLFW and Lua")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUAHOST_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${LUAHOST_MINGW_TRIPLE})
if(LUAHOST_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LUAHOST_WINDOWS_DEPS})
  # pkg-config (Lua's lua5.4.pc) looks only there, not at the Linux .pc files
  set(ENV{PKG_CONFIG_LIBDIR} "${LUAHOST_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the C and C++ runtimes and winpthreads linked in,
# so it needs no DLL beyond those Windows ships
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
