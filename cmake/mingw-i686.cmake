# Cross build for 32-bit Windows on x86 with mingw-w64, tests run under Wine.
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# libgcc and libstdc++ (and the thread library under them) are linked
# statically, so the DLLs and test programs need only what every Windows
# installation has. The posix thread model is taken where it is installed:
# the win32 one's libstdc++ has no std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QX_MINGW_TRIPLET i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QX_MINGW_TRIPLET}-gcc-posix ${QX_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QX_MINGW_TRIPLET}-g++-posix ${QX_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static: every library that has a static form (libgcc, libstdc++,
# libwinpthread) is linked in; the system DLLs are reached by import library.
set(QX_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${QX_MINGW_STATIC})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${QX_MINGW_STATIC})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${QX_MINGW_STATIC})

# Every cross-built program runs under Wine, quietly and without a display,
# in a prefix of its own inside the build tree (see the wrapper).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
