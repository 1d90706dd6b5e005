# Cross build for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64), POSIX
# thread model, every program linked statically so that a single .exe runs on a bare Windows
# (or under Wine) without the compiler's DLLs beside it.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DWORTWISE_BUILD_GUI=OFF
#
# Tests run through Wine: CTest starts each test program with the emulator below.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WORTWISE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WORTWISE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WORTWISE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WORTWISE_MINGW_PREFIX}-windres)

# Headers and libraries come from the MinGW sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${WORTWISE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The PE header's time stamp is left 0 rather than the time of the link. (strip writes its own,
# SOURCE_DATE_EPOCH if set: win32/CMakeLists.txt gives it the build's date.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# Debian's wine64 package puts the loader outside PATH; the `wine` wrapper package is optional.
find_program(WORTWISE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CACHE)
if(WORTWISE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WORTWISE_WINE})
endif()
