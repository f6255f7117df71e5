# Cross compiling for 32-bit Windows: the same as the 64-bit toolchain with the i686 compilers.
set(LF_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_SYSTEM_PROCESSOR x86)
# 32-bit code computes in the x87 unit, which MinGW's start-up leaves at its extended precision:
# products that land just above a whole number in it draw other pictures than the 64-bit build's.
# CRT_fp8.o makes the start-up set double precision instead, as the Windows compilers' runtimes
# always have; unlike SSE2 code it runs on every processor Windows 7 runs on.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "${CMAKE_EXE_LINKER_FLAGS_INIT} /usr/${LF_MINGW_TRIPLE}/lib/CRT_fp8.o")
