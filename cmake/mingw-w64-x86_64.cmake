# Cross-building the Windows edition on Debian with mingw-w64 (package
# g++-mingw-w64-x86-64-posix): 64-bit Windows, posix threads, everything
# linked statically so the programs need only Windows' own DLLs.
# Programs built here run under wine through scripts/wine-run.sh, which keeps
# every wine process away from this machine's serial devices.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARNOK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VARNOK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNOK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNOK_MINGW}-windres)
set(CMAKE_AR ${VARNOK_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VARNOK_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${VARNOK_MINGW}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${VARNOK_MINGW}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VARNOK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or winpthread DLL beside the exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
