# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model:
# std::thread needs it). Programs link statically, so tv.exe needs only the
# system DLLs; they run through wine when cross-compiled tests are executed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${TV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TV_MINGW_TRIPLE}-windres)

# Look for libraries and headers only in the target's tree (and in prefixes
# given explicitly, such as the cross-built GoogleTest); build tools come from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TV_WINE NAMES wine wine64)
if(TV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TV_WINE})
endif()
