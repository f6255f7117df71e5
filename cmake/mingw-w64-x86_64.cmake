# Cross compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# gives std::thread). LF_MINGW_TRIPLE picks another target, e.g. i686-w64-mingw32.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
if(NOT LF_MINGW_TRIPLE)
  set(LF_MINGW_TRIPLE x86_64-w64-mingw32)
endif()
set(CMAKE_C_COMPILER ${LF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LF_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${LF_MINGW_TRIPLE} ${LF_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs that run on a bare Windows: the compiler's runtimes are linked in, so only system
# DLLs are needed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
